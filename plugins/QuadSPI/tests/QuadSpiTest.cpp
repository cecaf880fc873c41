// The QuadSPI plug-in: command frames on one, two and four lines in every family, its record and
// its dialog.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KitChecks.h"
#include "PlugCapture.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testkit/UiTestKit.h"
#include "plugins/QuadSPI/QuadSpiPlug.h"
#include "plugins/QuadSPI/QuadSpiSignals.h"

using namespace quadspi_ids;

namespace {

using L = QuadSpiLines;
using Labels = std::vector<std::string>;

// These four helpers build a segment on IO0, IO1, two or four lines; the width is one byte unless
// given, so an address is written S(0x123456, 24).
QuadSpiSegment S(unsigned long long value, int bits = 8) { return {L::kIo0, value, bits}; }
QuadSpiSegment O(unsigned long long value, int bits = 8) { return {L::kIo1, value, bits}; }
QuadSpiSegment D(unsigned long long value, int bits = 8) { return {L::kDual, value, bits}; }
QuadSpiSegment Q(unsigned long long value, int bits = 8) { return {L::kQuad, value, bits}; }

// Sends the frames through a fresh plug-in and returns the item texts in order, so no state passes
// from one call to the next. With a half period of 4 samples, a clock lasts 8. If spans is given,
// it receives the start and end of each item, at the same index as its label.
Labels Decode(const std::vector<QuadSpiFrame>& frames, int family, int tail = 0,
              std::vector<std::pair<LONGLONG, LONGLONG>>* spans = nullptr)
{
    CSignalBuilder signal(kQuadSpiChannels);
    const LONGLONG end = AddQuadSpiFrames(signal, frames, 4, 0, tail);
    PlugCapture capture(signal.Build(end), kQuadSpiChannels);
    CQuadSpiPlug plug;
    // Set before Analyze(), since the opcode's meaning depends on the family: 0x20 has to decode
    // as BE4K for Winbond.
    plug.GetSettings().family = family;
    PlugRowList rows{};
    // EXPECT is used rather than ASSERT because a fatal assertion can only stand in a function
    // that returns void; after a failure the decoding goes on.
    EXPECT_TRUE(capture.Analyze(plug, rows));
    EXPECT_EQ(rows.Count, 1);
    EXPECT_STREQ(rows.Rows[0].Name, "DecodeResult");
    EXPECT_EQ(rows.Rows[0].Position, 1);  // after the chip-select bus
    Labels labels;
    for (const DecodedItem& item : PlugCapture::Items(plug)) {
        labels.push_back(item.text);
        if (spans) spans->push_back({item.start, item.end});
    }
    return labels;
}

// In the dual case 0x9C goes out as the pairs 10, 01, 11, 00, so IO1 carries 1, 0, 1, 0 and IO0
// carries 0, 1, 1, 0; with the two lines swapped it would read 0x6C. Other cases fix the limits of
// a frame: a half byte at the end gives no item, the byte after an unknown opcode gives none of
// its own, and three leftover clocks after a complete command give one error.
TEST(QuadSpiDecode, CommandsAndTheirPhases)
{
    struct Case {
        const char* name;
        int family;
        std::vector<QuadSpiFrame> frames;
        // Extra clocks with the lines low before chip select rises, used to send a number of
        // clocks that is no whole byte.
        int tail;
        Labels labels;
    } cases[] = {
        {"Atmel WREN with 8 clocks: its register byte is missing", kQuadSpiAtmel, {{S(0x06)}}, 0, {"WREN", "Error"}},
        {"Atmel RDARY 0x1B: two dummy bytes, data on SO",
         kQuadSpiAtmel,
         {{S(0x1B), S(0x123456, 24), S(0), S(0), O(0xAA), O(0xBB), O(0xCC)}},
         0,
         {"RDARY", "Addr:0x123456", "Dummy", "Dummy", "SeriData:0xAA", "SeriData:0xBB", "SeriData:0xCC"}},
        {"dual data: IO1 the higher bit",
         kQuadSpiAtmel,
         {{S(0x3B), S(0x10, 24), S(0), D(0x9C), D(0x35)}},
         0,
         {"DUALRD", "Addr:0x10", "Dummy", "DualData:0x9C", "DualData:0x35"}},
        {"Winbond 0xEB: address, dummy and data four bits a clock",
         kQuadSpiWinbond,
         {{S(0xEB), Q(0xABCDEF, 24), Q(0, 16), Q(0x5A), Q(0xF0)}},
         0,
         {"QUADADDR", "Addr:0xABCDEF", "Dummy", "QuadData:0x5A", "QuadData:0xF0"}},
        {"Winbond 0x20 is BE4K, not SE", kQuadSpiWinbond, {{S(0x20), S(0x001000, 24)}}, 0, {"BE4K", "Addr:0x1000"}},
        {"a partial last data byte is dropped",
         kQuadSpiAtmel,
         {{S(0x03), S(0, 24), O(0x81), O(0x5, 4)}},
         0,
         {"RDARY", "Addr:0x0", "SeriData:0x81"}},
        {"an opcode outside the table is one error",
         kQuadSpiMxic,
         {{S(0x42), S(1)}, {S(0x06), S(0, 24), O(0xC2)}},
         0,
         {"Error", "WREN", "Dummy", "Dummy", "Dummy", "IDVal:0xC2"}},
        {"clocks after a fixed-length command start a new one",
         kQuadSpiSpansion,
         {{S(0x52), S(0x10000, 24), S(0x06), S(0, 24), O(0x13)}},
         0,
         {"BE", "Addr:0x10000", "WREN", "Dummy", "Dummy", "Dummy", "IDVal:0x13"}},
        {"stray clocks after a fixed-length command are an error",
         kQuadSpiWinbond,
         {{S(0x20), S(0x001000, 24)}},
         3,
         {"BE4K", "Addr:0x1000", "Error"}},
        {"a family outside the table decodes nothing but errors", 7, {{S(0x03), S(0, 24)}}, 0, {"Error"}},
    };
    // The case name is added to the failure message, as the loop alone would not tell which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.frames, c.family, c.tail), c.labels) << c.name;
}

TEST(QuadSpiDecode, QuadPhasesTakeAQuarterOfTheClocks)
{
    std::vector<std::pair<LONGLONG, LONGLONG>> spans;
    const Labels labels = Decode({{S(0xEB), Q(0xABCDEF, 24), Q(0, 16), Q(0x5A)}}, kQuadSpiWinbond, 0, &spans);
    // Fatal, because the checks below index spans 1 to 3, which has one entry for each label.
    ASSERT_EQ(labels.size(), 4u);
    // Twice the half period of 4 that Decode() passes to the signal; the two have to change
    // together. The address is then 24 bits / 4 lines = 6 clocks, or 48 samples.
    const LONGLONG period = 8;
    EXPECT_EQ(spans[1].second - spans[1].first, 6 * period);  // the address: 6 clocks
    EXPECT_EQ(spans[2].second - spans[2].first, 4 * period);  // the dummy phase: 4 clocks
    EXPECT_EQ(spans[3].second - spans[3].first, 2 * period);  // a data byte: 2 clocks
}

// Random commands of the Winbond table sent as the table describes them decode to what was sent.
TEST(QuadSpiModel, RandomCommandsDecodeToWhatWasSent)
{
    // A fixed seed makes each run send the same commands, so a failure can be repeated.
    std::mt19937 random(30);
    // The commands are drawn from the table built for the same family that Decode() is given
    // below, so each opcode sent has a known list of phases.
    const auto table = BuildCommandTable(kQuadSpiWinbond);
    std::vector<QuadSpiFrame> frames;
    Labels expected;
    for (int i = 0; i < 40; ++i) {
        auto entry = table.begin();
        std::advance(entry, static_cast<long>(random() % table.size()));
        QuadSpiFrame frame{S(static_cast<unsigned>(entry->first))};
        expected.push_back(QuadSpiItemName(entry->second.code));
        for (const QuadSpiPhase& phase : entry->second.phases) {
            // A phase of 0 bits stands for data of open length. It is sent as 0 to 3 whole bytes,
            // so commands without any data are covered too; a phase with a width is sent exactly
            // once.
            const int bits = phase.bits == 0 ? 8 : phase.bits;
            const int repeats = phase.bits == 0 ? static_cast<int>(random() % 4) : 1;
            for (int r = 0; r < repeats; ++r) {
                // Keeps the low bits of the random number: with bits 8 the mask is 0xFF. The shift
                // needs a width below 64.
                const unsigned long long value = random() & ((1ull << bits) - 1);
                // The cast needs the table's line enum to number its values as QuadSpiLines does.
                // Dummy phases are sent as zeros, and their label shows no value.
                frame.push_back({static_cast<L>(phase.lines), phase.field == kQuadSpiDummy ? 0 : value, bits});
                int code = phase.field;
                // The table marks data with one code whatever its lines, but the decoder names it
                // by them, so the expected code is picked here: four lines give QuadData, two
                // DualData, one SeriData.
                if (code == kQuadSpiSeriData)
                    code = phase.lines == QuadSpiPhaseLines::kQuad   ? kQuadSpiQuadData
                           : phase.lines == QuadSpiPhaseLines::kDual ? kQuadSpiDualData
                                                                     : kQuadSpiSeriData;
                char label[64];
                if (code == kQuadSpiDummy)
                    std::snprintf(label, sizeof label, "Dummy");
                else
                    std::snprintf(label, sizeof label, "%s:0x%llX", QuadSpiItemName(code),  // no bit width
                                  static_cast<unsigned long long>(static_cast<unsigned>(static_cast<int>(value))));
                expected.push_back(label);
            }
        }
        frames.push_back(frame);
    }
    // The forty frames go into one capture, so this also checks that the decoder starts afresh at
    // each chip select.
    const Labels decoded = Decode(frames, kQuadSpiWinbond);
    EXPECT_EQ(decoded, expected);
}

TEST(QuadSpiSettings, RecordWithoutVersionKeepsWhatItDoesNotHold)
{
    ExpectSettingsRoundTrip<CQuadSpiSettings>();
    ExpectFormNamesItsFields<CQuadSpiSettings>();
    CQuadSpiSettings defaults;
    CMemFile file;
    {
        // The block ends the archive's life before the file length is read. The expected length is
        // 24 bytes of buses, 24 of colours and 4 for the flag, 52 in all, then the path as one
        // length byte and its characters.
        CArchive ar(&file, CArchive::store);
        defaults.Serialize(ar);
    }
    // Six buses, six colours, the flag, the path.
    EXPECT_EQ(file.GetLength(), 6 * 4 + 6 * 4 + 4 + (1 + static_cast<ULONGLONG>(defaults.csvPath.GetLength())));
    file.SeekToBegin();
    CQuadSpiSettings loaded;
    // These three fields are not archived. They get values other than their defaults, so the
    // checks below would notice a load that reset them as well as one that read them from the
    // file.
    loaded.family = kQuadSpiWinbond, loaded.errorColour = 0x123456, loaded.displayFormat = 1;
    CArchive ar(&file, CArchive::load);
    ASSERT_TRUE(loaded.Serialize(ar));
    EXPECT_EQ(loaded.family, kQuadSpiWinbond);
    EXPECT_EQ(loaded.errorColour, 0x123456);
    EXPECT_EQ(loaded.displayFormat, 1);
}

TEST(QuadSpiDialogs, IdentityAndFit)
{
    CQuadSpiPlug plug;
    char text[kPlugTextSize];
    plug.GetName(text);
    EXPECT_STREQ(text, "Quad SPI");
    plug.GetId(text);
    EXPECT_STREQ(text, "QUAD_SPI");
    ExpectTemplatesFit(AfxGetInstanceHandle(), kQuadSpiSetupDialog);
}

TEST(QuadSpiDialogs, Pictures)
{
    CSignalBuilder signal(kQuadSpiChannels);
    // Ten samples without an edge are enough, since only the capture's info is passed on for the
    // pictures and nothing is decoded.
    PlugCapture capture(signal.Build(10), kQuadSpiChannels);
    CQuadSpiPlug plug;
    SaveSetupPictures(plug, &capture.info, "QuadSPI");
}

}  // namespace
