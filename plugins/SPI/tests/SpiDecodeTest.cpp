// The SPI decoder on synthesised traffic: modes, bit orders, frame lengths, chip-select frames.
#include <gtest/gtest.h>

#include <random>

#include "SpiFixture.h"
#include "framework/ItemDrawing.h"

namespace {

struct DecodeCase {
    const char* name;
    int mode;
    int bits;
    bool msbFirst;
    bool chipSelect;
    int wordsPerFrame;
};

TEST(SpiDecode, WordsEqualWhatWasSent)
{
    const DecodeCase cases[] = {
        {"mode 0 MSB first with CS", 0, 8, true, true, 0},
        {"mode 1", 1, 8, true, true, 0},
        {"mode 2", 2, 8, true, true, 0},
        {"mode 3", 3, 8, true, true, 0},
        {"LSB first", 0, 8, false, true, 0},
        {"no chip select", 0, 8, true, false, 0},
        {"12-bit words", 3, 12, true, true, 0},
        {"32-bit words", 0, 32, true, true, 0},
        {"one word per chip-select frame", 1, 8, true, true, 1},
        {"two words per frame", 2, 16, false, true, 2},
    };
    for (const DecodeCase& c : cases) {
        SerialTiming timing;
        timing.mode = c.mode;
        timing.bits = c.bits;
        timing.msbFirst = c.msbFirst;
        timing.wordsPerFrame = c.wordsPerFrame;
        timing.wordGap = 3;
        SerialLines lines = SpiCapture::kLines;
        if (!c.chipSelect) lines.chipSelect = -1;
        const unsigned top = c.bits == 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1;
        std::vector<SerialWord> sent = {
            {0x9F & top, 0xFF & top}, {0, 0xC2}, {0x55, 0xAA}, {top, 1}, {0xA5C3F1E7u & top, 7}};
        CSignalBuilder signal(4);
        const LONGLONG end = AddSerialWords(signal, lines, timing, sent, 0);
        SpiCapture capture(signal.Build(end));
        CSpiPlug plug;
        CSpiSettings& s = plug.GetSettings();
        s.chipSelectChoice = c.chipSelect ? 1 : kSpiNoChipSelect;
        s.mode = c.mode;
        s.frameLength = c.bits;
        s.bitOrder = c.msbFirst ? kSpiMsbFirst : kSpiLsbFirst;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows)) << c.name;
        std::vector<unsigned> mosi, miso;
        for (const SerialWord& w : sent) {
            mosi.push_back(w.mosi);
            miso.push_back(w.miso);
        }
        EXPECT_EQ(Words(plug.Decoder().mosiWords), mosi) << c.name;
        EXPECT_EQ(Words(plug.Decoder().misoWords), miso) << c.name;
        ASSERT_EQ(rows.Count, 2) << c.name;
        EXPECT_STREQ(rows.Rows[0].Name, "MOSI");
        EXPECT_EQ(rows.Rows[1].Position, 3);
    }
}

// 8-bit words from 4-bit nibbles: frame 1 carries A B C, then D is clocked while chip select is
// high, then frame 2 carries 1 2.
std::unique_ptr<CEdgeCapture> CutFrame()
{
    CSignalBuilder signal(4);
    SerialTiming timing;
    timing.bits = 4;
    SerialLines noSelect = SpiCapture::kLines;
    noSelect.chipSelect = -1;
    LONGLONG end = AddSerialWords(signal, SpiCapture::kLines, timing, {{0xA, 0}, {0xB, 0}, {0xC, 0}}, 0);
    end = AddSerialWords(signal, noSelect, timing, {{0xD, 0}}, end);
    end = AddSerialWords(signal, SpiCapture::kLines, timing, {{0x1, 0}, {0x2, 0}}, end);
    return signal.Build(end);
}

TEST(SpiDecode, ChipSelectCutsAWordUnlessClearingIsOff)
{
    struct Case {
        int clear;
        std::vector<unsigned> words;
    } cases[] = {
        {1, {0xAB, 0x12}},        // C is cut by chip select and dropped; D lies outside every frame
        {0, {0xAB, 0xCD, 0x12}},  // the word runs on with the clock edges while chip select is high
    };
    for (const Case& c : cases) {
        SpiCapture capture(CutFrame());
        CSpiPlug plug;
        plug.GetSettings().chipSelectChoice = 1;
        plug.GetSettings().bitOrder = kSpiMsbFirst;
        plug.GetSettings().clearDataWhenCsInvalid = c.clear;
        plug.GetSettings().misoUsed = 0;
        PlugRowList rows{};
        ASSERT_TRUE(capture.Analyze(plug, rows));
        EXPECT_EQ(Words(plug.Decoder().mosiWords), c.words) << "clear " << c.clear;
        EXPECT_EQ(rows.Count, 1);
    }
}

// Uneven clock periods with idle stretches, data lines that change at clock edges, chip select
// that falls and rises anywhere (inside words too), the data lines both on channels 2 and 3 and
// on channels 40 and 41.
std::unique_ptr<CEdgeCapture> RoughTraffic()
{
    constexpr int kChannels = 48;
    std::mt19937 random(7);
    CSignalBuilder signal(kChannels);
    signal.Set(0, 0, true);
    LONGLONG at = 0;
    bool clock = false;
    bool select = true;
    for (int step = 0; step < 5000; ++step) {
        at += random() % 50 == 0 ? 40 : 1 + static_cast<LONGLONG>(random() % 4);
        clock = !clock;
        signal.Set(1, at, clock);
        for (const int line : {0, 1}) {
            if (random() % 3 != 0) continue;
            const bool level = random() % 2 != 0;
            signal.Set(2 + line, at, level);
            signal.Set(40 + line, at, level);
        }
        if (random() % 40 == 0) {
            select = !select;
            signal.Set(0, at + static_cast<LONGLONG>(random() % 2), select);
        }
    }
    return signal.Build(at + 10);
}

// Where the data lines share the clock's word of the samples, a word is read at once from the
// clock's changes held; elsewhere edge by edge from whole samples. Both must give the same items.
TEST(SpiDecode, WordsReadAtOnceEqualWordsReadEdgeByEdge)
{
    struct Case {
        const char* name;
        int mode;
        int frameLength;
        bool msbFirst;
        bool chipSelect;
        int clear;
    } cases[] = {
        {"mode 0, 8 bits, CS", 0, 8, true, true, 1},
        {"mode 1, 5 bits LSB first, CS", 1, 5, false, true, 1},
        {"mode 2, one bit, CS not clearing", 2, 1, true, true, 0},
        {"mode 3, 8 bits, CS not clearing", 3, 8, false, true, 0},
        {"mode 0, 33 bits, no CS", 0, 33, true, false, 1},
        {"mode 3, 12 bits, no CS", 3, 12, false, false, 1},
        {"mode 1, 200 bits, no CS", 1, 200, true, false, 1},
    };
    for (const Case& c : cases) {
        std::vector<DecodedItem> items[2];
        for (const int farLines : {0, 1}) {
            PlugCapture capture(RoughTraffic(), 48);
            CSpiPlug plug;
            CSpiSettings& s = plug.GetSettings();
            s.chipSelectChoice = c.chipSelect ? 1 : kSpiNoChipSelect;
            s.mosiBus = farLines ? 40 : 2;
            s.misoBus = farLines ? 41 : 3;
            s.mode = c.mode;
            s.frameLength = c.frameLength;
            s.bitOrder = c.msbFirst ? kSpiMsbFirst : kSpiLsbFirst;
            s.clearDataWhenCsInvalid = c.clear;
            PlugRowList rows{};
            ASSERT_TRUE(capture.Analyze(plug, rows)) << c.name;
            items[farLines] = PlugCapture::Items(plug);
        }
        EXPECT_GT(items[0].size(), 5u) << c.name;
        EXPECT_EQ(items[0], items[1]) << c.name;
    }
}

TEST(SpiDecode, TimelineIsGapFreeWithWordsStartingAtTheirFirstEdge)
{
    CSignalBuilder signal(4);
    SerialTiming timing;
    timing.wordsPerFrame = 1;
    timing.frameGap = 100;
    const LONGLONG end = AddSerialWords(signal, SpiCapture::kLines, timing, {{1, 0}, {2, 0}}, 0);
    SpiCapture capture(signal.Build(end));
    CSpiPlug plug;
    plug.GetSettings().chipSelectChoice = 1;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    const ResultTimeline& t = plug.Decoder().mosiWords;
    ASSERT_EQ(t.Size(), 3u);             // word, idle filler, word
    EXPECT_EQ(t[0].start, 100 + 4 + 4);  // the first sampling edge: the idle before it is not part of the word
    EXPECT_EQ(t[1].type, kIdleItemType);
    EXPECT_EQ(t[1].start, t[0].end);
    EXPECT_EQ(t[2].start, t[1].end);
}

TEST(SpiDecode, BusesThatDoNotFitAreRefused)
{
    CSignalBuilder signal(4);
    AddSerialWords(signal, SpiCapture::kLines, {}, {{1, 1}}, 0);
    SpiCapture capture(signal.Build(200));
    capture.buses[1].Mask.set(5);  // the clock bus has two channels
    CSpiPlug plug;
    PlugRowList rows{};
    EXPECT_FALSE(capture.Analyze(plug, rows));
    EXPECT_EQ(rows.Count, 0);
    capture.buses[1].Mask.reset(5);
    plug.GetSettings().frameLength = 0;  // a word needs at least one bit
    EXPECT_FALSE(capture.Analyze(plug, rows));
    plug.GetSettings().frameLength = 8;
    plug.GetSettings().misoBus = 9;  // not a bus of the capture
    EXPECT_FALSE(capture.Analyze(plug, rows));
    plug.GetSettings().misoUsed = 0;  // a row not in use needs no bus
    EXPECT_TRUE(capture.Analyze(plug, rows));
}

TEST(SpiDecode, DrawShowsTheRowsWordsAndNothingForTinyRanges)
{
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, SpiCapture::kLines, {}, {{0x41, 0x42}, {0x43, 0x44}}, 0);
    SpiCapture capture(signal.Build(end));
    CSpiPlug plug;
    plug.GetSettings().chipSelectChoice = 1;
    plug.GetSettings().bitOrder = kSpiMsbFirst;
    plug.GetSettings().displayFormat = kFormatCharacter;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    CDrawRecorder recorder;
    plug.SetDrawRecorder(&recorder);
    auto texts = [&] {
        std::vector<CString> shown;
        for (const DrawRecord& r : recorder.records)
            if (r.kind == DrawRecord::kText) shown.push_back(r.text);
        return shown;
    };
    plug.Draw(nullptr, 10000, 25, 0, 1, 0, end);
    EXPECT_EQ(texts(), (std::vector<CString>{"'B'", "'D'"}));  // row 1: MISO
    recorder.records.clear();
    plug.GetSettings().mosiUsed = 0;  // only MISO: row 0 is MISO
    plug.Draw(nullptr, 10000, 25, 0, 0, 0, end);
    EXPECT_EQ(texts(), (std::vector<CString>{"'B'", "'D'"}));
    recorder.records.clear();
    plug.Draw(nullptr, 10000, 25, 0, 0, 10, 19);
    EXPECT_TRUE(recorder.records.empty());
    CSpiPlug fresh;  // nothing decoded yet: an empty timeline draws nothing and reads nothing
    fresh.Draw(nullptr, 10000, 25, 0, 0, 0, end);
    EXPECT_TRUE(recorder.records.empty());
    plug.SetDrawRecorder(nullptr);
}

TEST(SpiDecode, CsvExportHasAHeaderAndALinePerWord)
{
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, SpiCapture::kLines, {}, {{0x12, 0x34}, {0x56, 0x78}}, 0);
    SpiCapture capture(signal.Build(end));
    CSpiPlug plug;
    plug.GetSettings().chipSelectChoice = 1;
    plug.GetSettings().bitOrder = kSpiMsbFirst;
    PlugRowList rows{};
    ASSERT_TRUE(capture.Analyze(plug, rows));
    EXPECT_STREQ(plug.CsvText(), "Time,MOSI,MISO\r\n24us,0x12,0x34\r\n84us,0x56,0x78");
}

}  // namespace
