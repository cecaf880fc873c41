// The export writers against a small capture whose files are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "export/ExportWriters.h"
#include "platform/core/CFile.h"
#include "testing/CaptureFixture.h"

namespace {

// Channels 0..7 and 8: bus A is channels 0 and 1, bus B channel 8. Channel 4 belongs to no bus.
//   0..2: 0x001 (A 1, B 0)   3..4: 0x102 (A 2, B 1)   5: 0x003 (A 3, B 0)   6..7: 0x013 (A 3, B 0)
SmallCapture Sample() { return SmallCapture({{0, 0x001}, {3, 0x102}, {5, 0x003}, {6, 0x013}}, 8); }

const BusArray kBuses = {SmallCapture::Bus("A", {0, 1}), SmallCapture::Bus("B", {8})};

std::string Csv(SmallCapture& capture, const BusArray& buses, float rate, LONGLONG start, LONGLONG end, int format,
                IExportProgress* progress = nullptr, bool autoSave = false)
{
    CMemFile file;
    ExportCsv({capture.source, buses, 16, rate}, start, end, format, file, progress, autoSave);
    return std::string(file.Data().begin(), file.Data().end());
}

std::vector<BYTE> Binary(SmallCapture& capture, int channels, LONGLONG start, LONGLONG end)
{
    CMemFile file;
    ExportBinary({capture.source, kBuses, channels, 1e8f}, start, end, file);
    return file.Data();
}

TEST(ExportBinary, RecordsHoldTheSamplesFirstBytes)
{
    SmallCapture capture = Sample();
    EXPECT_EQ(Binary(capture, 16, 0, kEndOfCapture),
              (std::vector<BYTE>{1, 0, 1, 0, 1, 0, 2, 1, 2, 1, 3, 0, 0x13, 0, 0x13, 0}));
    EXPECT_EQ(Binary(capture, 17, 4, 6), (std::vector<BYTE>{2, 1, 0, 3, 0, 0}));
    EXPECT_EQ(Binary(capture, 8, 6, 100), (std::vector<BYTE>{0x13, 0x13}));  // the end clipped to the capture
    EXPECT_TRUE(Binary(capture, 16, 8, kEndOfCapture).empty());
}

TEST(ExportBinary, ALongRunCrossesTheBufferWhole)
{
    const LONGLONG samples = kBinaryBufferBytes / 3 + 12345;  // 3-byte records, past one buffer
    SmallCapture capture({{0, 0xABCDEF}, {samples - 1, 0x010203}}, samples);
    const std::vector<BYTE> bytes = Binary(capture, 24, 0, kEndOfCapture);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(samples * 3));
    const BYTE record[] = {0xEF, 0xCD, 0xAB};
    for (size_t i : {size_t{0}, size_t{kBinaryBufferBytes - 1}, size_t{kBinaryBufferBytes}, bytes.size() - 6})
        EXPECT_EQ(bytes[i], record[i % 3]) << i;
    EXPECT_EQ(bytes[bytes.size() - 3], 0x03);
}

TEST(ExportCsv, TheThreeForms)
{
    SmallCapture capture = Sample();
    struct Case {
        int format;
        LONGLONG start, end;
        const char* text;
    };
    const Case cases[] = {
        // A change of channel 4 alone still gives a line; the closing line ends the range.
        {kCsvPerChange, 0, kEndOfCapture, "Time,A,B\r\n0s,1,0\r\n30ns,2,1\r\n50ns,3,0\r\n60ns,3,0\r\n80ns,3,0\r\n"},
        // The range ends inside a run: closed with the end's time and the values before it.
        {kCsvPerChange, 1, 4, "Time,A,B\r\n10ns,1,0\r\n30ns,2,1\r\n40ns,2,1\r\n"},
        {kCsvEverySample, 2, 6, "A,B\r\n1,0\r\n2,1\r\n2,1\r\n3,0\r\n"},
        {kCsvEverySampleWithTime, 5, kEndOfCapture, "Time,A,B\r\n50ns,3,0\r\n60ns,3,0\r\n70ns,3,0\r\n"},
        // Nothing in the range: the header alone, in every form.
        {kCsvPerChange, 8, kEndOfCapture, "Time,A,B\r\n"},
        {kCsvEverySample, 9, kEndOfCapture, "A,B\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Csv(capture, kBuses, 1e8f, c.start, c.end, c.format), c.text) << c.format << " " << c.start;
}

// The changes are walked many at a time: lines across those batches, a range ending inside one.
TEST(ExportCsv, PerChangeLinesOverManyChanges)
{
    std::vector<FakeGroupData::Run> runs;
    for (LONGLONG k = 0; k < 700; ++k)
        runs.push_back({2 * k, static_cast<DWORD>(k % 3 + 1)});
    SmallCapture capture(std::move(runs), 1400);
    for (const LONGLONG end : {LONGLONG{1400}, LONGLONG{1023}}) {
        std::string expected = "Time,A,B\r\n";
        for (LONGLONG p = 0; p < end; p += 2)
            expected += std::string(CsvTimeText(p, 1e8f).GetString()) + "," + std::to_string(p / 2 % 3 + 1) + ",0\r\n";
        expected +=
            std::string(CsvTimeText(end, 1e8f).GetString()) + "," + std::to_string((end - 1) / 2 % 3 + 1) + ",0\r\n";
        EXPECT_EQ(Csv(capture, kBuses, 1e8f, 0, end, kCsvPerChange), expected) << end;
    }
}

TEST(ExportCsv, HeadersTimesAndValues)
{
    SmallCapture capture({{0, 0xFFFFFFFF}, {12345, 0x80000000}}, 12346);
    // No time base: positions in the number form; no buses: "Time," and the time alone.
    EXPECT_EQ(Csv(capture, {}, 0.0f, 12344, kEndOfCapture, kCsvPerChange),
              "Time,\r\n12.344K,\r\n12.345K,\r\n12.346K,\r\n");
    EXPECT_EQ(Csv(capture, {}, 0.0f, 5, 6, kCsvEverySampleWithTime), "Time,\r\n  5,\r\n");
    // Repeated runs write "Time" and "," before each bus name.
    EXPECT_EQ(Csv(capture, kBuses, 1e8f, 0, 1, kCsvPerChange, nullptr, true).substr(0, 10), "Time,A,B\r\n");
    EXPECT_EQ(Csv(capture, {}, 1e8f, 0, 1, kCsvPerChange, nullptr, true).substr(0, 6), "Time\r\n");

    struct Case {
        ChannelMask sample;
        BusDef bus;
        const char* text;
    };
    BusDef all32 = SmallCapture::Bus("W", {});
    all32.Mask.Words[0] = 0xFFFFFFFF;
    BusDef wide = all32;  // 40 channels: 0..31 and 200..207
    wide.Mask.Words[6] = 0xFF;
    ChannelMask high31, wideSample, low9;
    high31.Words[0] = 0x80000000;
    low9.Words[0] = 0x1FF;
    wideSample.Words[0] = 0x0000000F;
    wideSample.Words[6] = 0x81;
    const Case cases[] = {
        {high31, all32, "2147483648"},       // a 32-channel bus prints unsigned
        {wideSample, wide, "0x810000000F"},  // a wider bus prints all its channels
        {high31, SmallCapture::Bus("D", {31}), "1"},
        {high31, SmallCapture::Bus("N", {}), "0"},
        {low9, SmallCapture::Bus("B8", {0, 1, 2, 3, 4, 5, 6, 7}), "255"},  // small buses' texts come from a table
        {low9, SmallCapture::Bus("B9", {0, 1, 2, 3, 4, 5, 6, 7, 8}), "511"},
        // Channels 0, 2, 3, 35, 36 in three runs over two words: 0, 3 and 35 set are bits 0, 2, 3.
        {ChannelMask{}.set(0).set(3).set(35).set(1).set(34), SmallCapture::Bus("S", {0, 2, 3, 35, 36}), "13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvBusValue(c.sample, c.bus.Mask), c.text) << c.text;
}

// A line's values copied whole from a table (the buses' channels few, the text short enough) or
// written bus by bus: either way each bus's field as CsvBusValue writes it, comma-separated.
TEST(CsvValuesWriter, EveryLineIsTheBusFieldsJoined)
{
    auto buses = [](std::initializer_list<std::initializer_list<size_t>> channelsOfBuses) {
        std::vector<ChannelMask> masks;
        for (const auto& channels : channelsOfBuses) {
            masks.emplace_back();
            for (size_t c : channels)
                masks.back().set(c);
        }
        return masks;
    };
    const std::vector<ChannelMask> cases[] = {
        {},                                           // the line break alone
        buses({{0}, {0, 1, 2, 3, 4, 5, 6, 7}}),       // one run of channels: a table
        buses({{3, 40}, {200}, {33, 2, 255}, {}}),    // channels across words: a table
        buses({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}),  // eleven channels: bus by bus
        buses({{0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7},
               {0, 1, 2, 3, 4, 5, 6, 7}}),  // texts too long for a table
        buses(
            {{5}, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                   18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34}}),  // a wide bus in hexadecimal
    };
    std::mt19937_64 random(11);
    for (size_t c = 0; c < std::size(cases); ++c) {
        const CsvValuesWriter writer(cases[c]);
        for (int line = 0; line < 2000; ++line) {
            ChannelMask sample;
            for (DWORD& word : sample.Words)
                word = static_cast<DWORD>(random());
            std::string expected;
            for (size_t b = 0; b < cases[c].size(); ++b)
                expected += (b > 0 ? "," : "") + std::string(CsvBusValue(sample, cases[c][b]).GetString());
            std::vector<char> text(writer.MaxBytes());
            const std::string written(text.data(), writer.Write(sample, text.data()));
            ASSERT_EQ(written, expected + "\r\n") << "case " << c << " line " << line;
        }
    }
}

// Rates whose period is a whole number of picoseconds take the integer paths, the others the
// floating-point one; all must write CsvTimeText's text (held to printf's forms by FormatScaledValue's
// tests) at unit changes, digit-count limits, exactly one unit, past the positions a double holds
// exactly, and along runs of rising positions, as an export writes them, across unit changes.
TEST(CsvTimeWriter, WritesCsvTimeTextAtEveryRate)
{
    const float rates[] = {1e8f, 2e8f, 5e8f, 1e9f, 4e9f, 1.6e9f, 25e6f, 12.5e6f, 1e6f, 1e3f, 1.0f, 3e6f, 1.5e8f, 0.0f};
    std::vector<LONGLONG> positions = {0, -1, (LONGLONG{1} << 53) - 1, LONGLONG{1} << 53, (LONGLONG{1} << 53) + 1};
    for (LONGLONG power = 1; power <= 10'000'000'000'000'000; power *= 10)
        positions.insert(positions.end(), {power - 1, power, power + 1, 2 * power, 3 * power, 4 * power, 5 * power,
                                           16 * power, 25 * power, 125 * power / 100});  // one unit at each rate
    for (LONGLONG power = 1000; power <= 10'000'000'000; power *= 10) {
        for (LONGLONG position = power - 300; position <= power + 300; position += 7)
            positions.push_back(position);
    }
    std::mt19937_64 random(5);
    for (int digits = 1; digits <= 16; ++digits) {
        std::uniform_int_distribution<LONGLONG> position(0, static_cast<LONGLONG>(std::pow(10.0, digits)));
        for (int i = 0; i < 100; ++i)
            positions.push_back(position(random));
    }
    for (float rate : rates) {
        CsvTimeWriter writer(rate);
        for (LONGLONG position : positions) {
            char text[kCsvTimeTextMax];
            const std::string written(text, writer.Write(position, text));
            ASSERT_EQ(written, CsvTimeText(position, rate).str()) << position << " at " << rate;
        }
    }
}

// The texts themselves at unit boundaries, at the most places a unit's form prints, and where printf
// rounds a time with more significant digits than its form prints.
TEST(CsvTimeWriter, TextsAcrossUnitsAndRounding)
{
    struct Case {
        float rate;
        LONGLONG position;
        const char* text;
    };
    const Case cases[] = {
        {1e8f, 0, "0s"},
        {1e8f, 1, "10ns"},
        {1e8f, 99, "990ns"},
        {1e8f, 100, "1us"},
        {1e8f, 123, "1.23us"},
        {1e8f, 99'999, "999.99us"},
        {1e8f, 100'001, "1.00001ms"},
        {1e8f, 99'999'999, "999.99999ms"},
        {1e8f, 100'000'000, "1s"},
        {1e8f, 100'000'001, "1.00000001s"},
        {1e8f, 123'456'780'000, "1234.5678s"},
        {4e9f, 1, "250ps"},
        {4e9f, 5, "1.25ns"},
        {4e9f, 4'000'000'001, "1.00000000025s"},
        {1e9f, 1'234'567'890'123, "1234.56789012s"},  // 13 significant digits: rounded to 12
        {1e9f, 1'999'999'999'999, "2000s"},           // rounded up to the next whole unit
        {4e9f, 493'825, "123.456us"},                 // 123.45625us: 6 significant digits in microseconds
        {4e9f, 999'999, "250us"},                     // 249.99975us
    };
    for (const Case& c : cases) {
        CsvTimeWriter writer(c.rate);
        char text[kCsvTimeTextMax];
        EXPECT_EQ(std::string(text, writer.Write(c.position, text)), c.text) << c.position << " at " << c.rate;
    }
}

TEST(ExportCsv, BusNamesAreQuotedAndNeverFormulas)
{
    const std::pair<const char*, const char*> names[] = {
        {"DATA", "DATA"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=SUM(A1)", "'=SUM(A1)"},
        {"-1", "'-1"},
        {"@x", "'@x"},
        {"+a,b", "\"'+a,b\""},
    };
    for (const auto& [name, field] : names)
        EXPECT_EQ(CsvField(name), field) << name;
}

class CancelAfter : public IExportProgress {
public:
    explicit CancelAfter(int steps) : m_steps(steps) {}
    bool Step(LONGLONG position, LONGLONG end) override
    {
        positions.push_back(position);
        EXPECT_LE(position, end);
        return m_steps-- > 0;
    }
    std::vector<LONGLONG> positions;

private:
    int m_steps;
};

TEST(ExportCsv, ACancelledExportIsAPrefixWithoutAClosingLine)
{
    SmallCapture capture = Sample();
    CancelAfter progress(2);
    EXPECT_EQ(Csv(capture, kBuses, 1e8f, 0, kEndOfCapture, kCsvPerChange, &progress),
              "Time,A,B\r\n0s,1,0\r\n30ns,2,1\r\n");
    EXPECT_EQ(progress.positions, (std::vector<LONGLONG>{0, 3, 5}));

    CancelAfter perSample(100);  // every run's first line reports
    Csv(capture, kBuses, 1e8f, 0, kEndOfCapture, kCsvEverySample, &perSample);
    EXPECT_EQ(perSample.positions, (std::vector<LONGLONG>{0, 3, 5, 6}));
}

// A file whose writes fail, as a full disk does.
class FullFile : public CMemFile {
public:
    void Write(const void*, UINT) override { throw CFileException(CFileException::diskFull, 28, "full.csv"); }
};

TEST(ExportCsv, AWriteErrorIsThrown)
{
    SmallCapture capture = Sample();
    FullFile file;
    EXPECT_THROW(ExportCsv({capture.source, kBuses, 16, 1e8f}, 0, kEndOfCapture, kCsvPerChange, file), CFileException);
    EXPECT_THROW(ExportBinary({capture.source, kBuses, 16, 1e8f}, 0, kEndOfCapture, file), CFileException);
}

}  // namespace
