// The generic clocked-bus decoder on synthesised traffic: sampling points, bit orders, widths,
// chip-select framing, delay and ignore bits, clock timeouts, and the rows it lists.
#include <gtest/gtest.h>

#include "ClocklineFixture.h"

namespace {

std::vector<SerialWord> Sent(const std::vector<unsigned>& values)
{
    std::vector<SerialWord> words;
    for (unsigned v : values)
        words.push_back({v, ~v});
    return words;
}

struct DecodeCase {
    const char* name;
    int mode;         // the signal's SPI mode
    int samplePoint;  // the decoder's
    int bits;
    bool lsb;
    int csMode;
    int wordsPerFrame;
    bool lastDropped;  // a level sampler needs the opposite edge after the last bit
};

TEST(ClocklineDecode, WordsOnBothLinesEqualWhatWasSent)
{
    const DecodeCase cases[] = {
        {"rising edge, MSB first", 0, kSampleRising, 8, false, kCsActiveLow, 0, false},
        {"falling edge", 1, kSampleFalling, 8, false, kCsActiveLow, 0, false},
        {"falling edge, idle high", 2, kSampleFalling, 8, false, kCsActiveLow, 0, false},
        {"rising edge, idle high, LSB first", 3, kSampleRising, 8, true, kCsActiveLow, 0, false},
        {"16 bits, two words a chip-select frame", 0, kSampleRising, 16, false, kCsActiveLow, 2, false},
        {"every chip-select edge ends a window", 1, kSampleFalling, 12, false, kCsEdge, 1, false},
        {"no chip select", 0, kSampleRising, 8, false, kCsNone, 0, false},
        {"end of the high level", 1, kSampleEndOfHigh, 8, false, kCsActiveLow, 0, true},
        {"end of the low level, idle high", 3, kSampleEndOfLow, 8, false, kCsActiveLow, 0, true},
        {"one-bit words", 0, kSampleRising, 1, false, kCsActiveLow, 0, false},
    };
    for (const DecodeCase& c : cases) {
        const unsigned top = c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1;
        std::vector<unsigned> values{0xA5u & top, 0x3Cu & top, 0xFFFu & top, 0x801u & top};
        SerialTiming timing;
        timing.mode = c.mode;
        timing.bits = c.bits;
        timing.msbFirst = !c.lsb;
        timing.wordsPerFrame = c.wordsPerFrame;
        timing.wordGap = 2;
        CSignalBuilder signal(4);
        const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent(values), 0);
        PlugCapture capture(signal.Build(end), 4);
        CClocklinePlug plug;
        CClocklineSettings& s = plug.GetSettings();
        SetSpiMode(s, c.mode);
        s.samplePoint = c.samplePoint;
        s.dataWidth = c.bits;
        s.dataMode = c.lsb ? 1 : 0;
        s.csMode = c.csMode;
        ASSERT_TRUE(AnalyzeClockline(plug, capture)) << c.name;
        if (c.lastDropped) values.pop_back();
        std::vector<unsigned> inverted;
        for (unsigned v : values)
            inverted.push_back(~v & top);
        EXPECT_EQ(Values(plug.Decoder().data1Words), values) << c.name;
        EXPECT_EQ(Values(plug.Decoder().data2Words), inverted) << c.name;
    }
}

// With every chip-select edge ending a window, both lines' words are framed by the windows: a
// 16-bit frame read as 12-bit words gives one word a frame on DATA2 as on DATA1 (DATA2 was once
// read as if the whole capture were one window, its words running across the frames).
TEST(ClocklineDecode, ChipSelectEdgesFrameBothLines)
{
    SerialTiming timing;
    timing.mode = 1;
    timing.bits = 16;
    timing.wordsPerFrame = 1;
    timing.wordGap = 2;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent({0xABCD, 0x1234, 0x5678}), 0);
    PlugCapture capture(signal.Build(end), 4);
    CClocklinePlug plug;
    CClocklineSettings& s = plug.GetSettings();
    SetSpiMode(s, 1);
    s.samplePoint = kSampleFalling;
    s.dataWidth = 12;
    s.csMode = kCsEdge;
    ASSERT_TRUE(AnalyzeClockline(plug, capture));
    EXPECT_EQ(Values(plug.Decoder().data1Words), std::vector<unsigned>({0xABC, 0x123, 0x567}));
    EXPECT_EQ(Values(plug.Decoder().data2Words), std::vector<unsigned>({0x543, 0xEDC, 0xA98}));
}

// A word spans its bits: from the first bit's start to where its last bit's clock phase ended.
TEST(ClocklineDecode, WordsSpanTheirBits)
{
    SerialTiming timing;  // 4 samples a half period, chip select low 4 samples before the clock
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent({0x12, 0x34}), 0);
    PlugCapture capture(signal.Build(end), 4);
    CClocklinePlug plug;
    ASSERT_TRUE(AnalyzeClockline(plug, capture));
    const ResultTimeline& words = plug.Decoder().data1Words;
    ASSERT_EQ(words.Size(), 2u);  // the first word goes in without a filler before it
    EXPECT_EQ(words[0].start, 20);
    EXPECT_EQ(words[0].end, 84);
    EXPECT_EQ(words[1].start, 84);
    EXPECT_EQ(words[1].value, 0x34);
}

// Widths the word cannot be read in: above 32 bits a word reads as 0, below 1 nothing is decoded.
TEST(ClocklineDecode, WidthsBeyondAWord)
{
    SerialTiming timing;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent({1, 2, 3, 4, 5, 6, 7, 8}), 0);
    PlugCapture capture(signal.Build(end), 4);
    CClocklinePlug plug;
    plug.GetSettings().dataWidth = 33;
    ASSERT_TRUE(AnalyzeClockline(plug, capture));
    EXPECT_EQ(Values(plug.Decoder().data1Words), std::vector<unsigned>({0}));
    plug.GetSettings().dataWidth = 0;  // a record cannot hold it; the decoder refuses it all the same
    EXPECT_FALSE(AnalyzeClockline(plug, capture));
    EXPECT_TRUE(plug.Decoder().data1Words.IsEmpty());
}

// Frames of 16 bits (two 8-bit words a chip-select frame) read as 12-bit words.
TEST(ClocklineDecode, ChipSelectFramesDelayAndIgnoredBits)
{
    SerialTiming timing;
    timing.wordsPerFrame = 2;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent({0xAB, 0xCD, 0x12, 0x34}), 0);
    PlugCapture capture(signal.Build(end), 4);
    struct Case {
        const char* name;
        int clear, delay, ignore;
        std::vector<unsigned> expected;
    } cases[] = {
        // A word cut by chip select going high is dropped; each frame starts a word again.
        {"cleared at the release", 1, 0, 0, {0xABC, 0x123}},
        {"delay bits skipped in every frame", 1, 4, 0, {0xBCD, 0x234}},
        // Without clearing, a window runs to the next activation, where words start again.
        {"not cleared at the release", 0, 0, 0, {0xABC, 0x123}},
        {"delay and ignored bits", 1, 2, 2, {0xAF3, 0x48D}},
    };
    for (const Case& c : cases) {
        CClocklinePlug plug;
        CClocklineSettings& s = plug.GetSettings();
        s.dataWidth = 12;
        s.useData2 = 0;
        s.clearOnCsInactive = c.clear;
        s.delayBits = c.delay;
        s.ignoreBits = c.ignore;
        ASSERT_TRUE(AnalyzeClockline(plug, capture)) << c.name;
        EXPECT_EQ(Values(plug.Decoder().data1Words), c.expected) << c.name;
    }
}

// Chip select released inside a word: cleared, the word is dropped; not cleared, it runs on.
TEST(ClocklineDecode, ReleaseInsideAWord)
{
    SerialLines lines = kClocklineLines;
    lines.chipSelect = -1;
    SerialTiming timing;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, lines, timing, Sent({0xAB}), 0);  // bits from 20 to 84
    signal.Set(0, 0, true);
    signal.Set(0, 10, false);
    signal.Set(0, 50, true);  // after the fourth bit
    signal.Set(0, end + 10, false);
    PlugCapture capture(signal.Build(end + 20), 4);
    for (int clear : {1, 0}) {
        CClocklinePlug plug;
        plug.GetSettings().clearOnCsInactive = clear;
        ASSERT_TRUE(AnalyzeClockline(plug, capture));
        EXPECT_EQ(Values(plug.Decoder().data1Words), clear ? std::vector<unsigned>{} : std::vector<unsigned>{0xAB})
            << clear;
    }
}

// Without chip select, a clock pause longer than the timeout between words keeps the framing;
// a pause inside a word drops the partial word and the next word starts after the pause.
TEST(ClocklineDecode, ClockTimeoutWithoutChipSelect)
{
    SerialLines lines = kClocklineLines;
    lines.chipSelect = -1;
    SerialTiming timing;
    CSignalBuilder signal(4);
    LONGLONG at = AddSerialWords(signal, lines, timing, Sent({0x81}), 0);
    at = AddSerialWords(signal, lines, timing, Sent({0x42}), at + 500);  // after a long idle low
    SerialTiming half = timing;
    half.bits = 4;
    at = AddSerialWords(signal, lines, half, Sent({0xF}), at + 500);  // half a word, then a pause
    at = AddSerialWords(signal, lines, timing, Sent({0x24}), at + 500);
    PlugCapture capture(signal.Build(at + 500), 4);
    CClocklinePlug plug;
    CClocklineSettings& s = plug.GetSettings();
    s.csMode = kCsNone;
    s.clkTimeout = "100us";  // 100 samples at 1 MHz
    ASSERT_TRUE(AnalyzeClockline(plug, capture));
    EXPECT_EQ(Values(plug.Decoder().data1Words), std::vector<unsigned>({0x81, 0x42, 0x24}));
    // Without a sample rate the timeout is left out: the half word and the next one run together.
    PlugCapture noRate(signal.Build(at + 500), 4, 0.0f);
    ASSERT_TRUE(AnalyzeClockline(plug, noRate));
    EXPECT_EQ(Values(plug.Decoder().data1Words), std::vector<unsigned>({0x81, 0x42, 0xF2}));
}

// The rows listed are those in use that hold words, DATA2 first; drawing and the tool listing
// take the rows in that order.
TEST(ClocklineDecode, RowsAsListed)
{
    SerialTiming timing;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent({0x12, 0x34}), 0);
    PlugCapture capture(signal.Build(end), 4);
    CClocklinePlug plug;
    plug.GetSettings().data1Position = 5;
    plug.GetSettings().useData2 = 0;
    PlugRowList rows{};
    ASSERT_TRUE(AnalyzeClockline(plug, capture, &rows));
    // DATA1 alone is row 0, drawn and listed so.
    ASSERT_EQ(rows.Count, 1);
    EXPECT_EQ(rows.Rows[0].Position, 5);
    EXPECT_STREQ(rows.Rows[0].Name, "DATA1");
    const std::vector<DecodedItem> items = PlugCapture::Items(plug);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].row, 0);
    EXPECT_EQ(items[0].value, 0x12);

    // Both in use with words: DATA2 is row 0.
    plug.GetSettings().useData2 = 1;
    CSignalBuilder both(4);
    const LONGLONG bothEnd = AddSerialWords(both, kClocklineLines, timing, Sent({0x12}), 0);
    PlugCapture bothCapture(both.Build(bothEnd), 4);
    ASSERT_TRUE(AnalyzeClockline(plug, bothCapture, &rows));
    ASSERT_EQ(rows.Count, 2);
    EXPECT_STREQ(rows.Rows[0].Name, "DATA2");
    EXPECT_STREQ(rows.Rows[1].Name, "DATA1");
    EXPECT_EQ(plug.Draw(nullptr, 0, 20, 0, 0, 0, bothEnd), 0);  // no pixel to draw in
}

// CSV: DATA1's column first; with DATA2 alone each line is its time and value.
TEST(ClocklineDecode, CsvColumns)
{
    SerialTiming timing;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, kClocklineLines, timing, Sent({0x12}), 0);
    PlugCapture capture(signal.Build(end), 4);
    CClocklinePlug plug;
    ASSERT_TRUE(AnalyzeClockline(plug, capture));
    EXPECT_STREQ(plug.CsvText(), "Time,DATA1,DATA2,\r\n20us,0x12,0xED");
    plug.GetSettings().useData1 = 0;
    ASSERT_TRUE(AnalyzeClockline(plug, capture));
    EXPECT_STREQ(plug.CsvText(), "Time,DATA2,\r\n20us,0xED");
}

}  // namespace
