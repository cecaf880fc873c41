// The shared plug-in pieces: word emitting, the two output rows, time and frequency texts, the
// check-result item, the Modbus CRC.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CheckResultItem.h"
#include "ModbusCrc.h"
#include "SampleCountText.h"
#include "SerialWords.h"
#include "TimingWindow.h"

namespace {

// The second word starts at 70 but the first ended at 60, so an idle item is put between them,
// which makes three items from two words.
TEST(SerialWords, FirstWordGoesInAsItIsLaterOnesKeepTheTimelineGapFree)
{
    ResultTimeline t;
    EmitWord(t, 1, 0xAA, 50, 60);  // no filler before the first word
    EmitWord(t, 1, 0xBB, 70, 80);
    ASSERT_EQ(t.Size(), 3u);
    EXPECT_EQ(t[0].start, 50);
    EXPECT_EQ(t[1].type, kIdleItemType);
    EXPECT_EQ(t[2].value, 0xBB);
}

TEST(ModbusCrc, GivesTheCheckValuesOfCrc16Modbus)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t crc;
    };
    // With no bytes the start value 0xFFFF comes back unchanged.
    const Case cases[] = {
        {{}, 0xFFFF},
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},  // the catalogue's check value
        {{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x8776},           // a read request, sent ... 76 87
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModbusCrc(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes.size() << " bytes";
    // Byte by byte, as the decoder runs it over a frame: a frame followed by its own CRC, low
    // byte first, leaves 0.
    uint16_t crc = kModbusCrcStart;
    for (uint8_t byte : {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87})
        crc = ModbusCrcStep(crc, byte);
    EXPECT_EQ(crc, 0);
}

// At 1 MHz one sample is one microsecond, so 10us is 10. A frequency gives the length of its
// period: 1kHz is 1000 samples. Case does not matter, so 1MS is one millisecond.
TEST(SampleCountText, TimesAndFrequencies)
{
    struct Case {
        const char* text;
        bool ok;
        LONGLONG samples;
    } cases[] = {
        {"10us", true, 10}, {"1MS", true, 1000}, {"2s", true, 2000000}, {"1kHz", true, 1000}, {"1MHz", true, 1},
        {"5", false, 0},    {"x5us", false, 0},  {"10", false, 0},      {"0hz", false, 0},    {"-1us", false, 0},
    };
    for (const Case& c : cases) {
        // The preset -7 shows that a refused text leaves the output as it was.
        LONGLONG samples = -7;
        EXPECT_EQ(TextToSampleCount(c.text, 1e6, &samples), c.ok) << c.text;
        EXPECT_EQ(samples, c.ok ? c.samples : -7) << c.text;
    }
    LONGLONG samples = -7;
    EXPECT_FALSE(TextToSampleCount("10us", 0, &samples));  // external clock: no time is known
}

// A text that cannot be read gives 0 here instead of a failure flag. A leading space is accepted,
// but a space before the unit and a frequency are not. The product has to be rounded, since
// cutting off 47999.99 would lose a sample.
TEST(TimingWindow, TimeTextsAsSampleCounts)
{
    struct Case {
        const char* text;
        double rate;
        LONGLONG samples;
    } cases[] = {
        {"480us", 100e6, 48000},  // 480e-6 * 1e8 is 47999.99999999999 in binary arithmetic
        {"12.5us", 10e6, 125},   {"1s", 20e6, 20000000}, {"1.5MS", 1e6, 1500}, {"100ns", 1e9, 100},
        {"500ps", 4e9, 2},       {" 15us", 1e6, 15},     {"480 us", 1e8, 0},   {"us", 1e6, 0},
        {"5", 1e6, 0},           {"5x", 1e6, 0},         {"", 1e6, 0},         {"1kHz", 1e6, 0},
        {"10us", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTimeToSamples(c.text, c.rate), c.samples) << c.text << " at " << c.rate;
}

TEST(TimingWindow, ZeroLimitsAreOpenAndOpenEndIgnoresTheMaximum)
{
    // A zero limit is switched off, so {0, 0} takes any length and {610, 0} has only a minimum.
    // Both limits belong to the window: 20 fits {10, 20} and 21 does not.
    const TimeWindow any{0, 0}, atLeast{610, 0}, between{10, 20};
    EXPECT_TRUE(any.Contains(0));
    EXPECT_TRUE(any.Contains(1LL << 40));
    EXPECT_FALSE(atLeast.Contains(609));
    EXPECT_TRUE(atLeast.Contains(1000000));
    EXPECT_FALSE(between.Contains(9));
    EXPECT_TRUE(between.Contains(20));
    EXPECT_FALSE(between.Contains(21));
    // The second argument lifts the maximum only; the minimum still rejects 9 below.
    EXPECT_TRUE(between.Contains(21, true));
    EXPECT_FALSE(between.Contains(9, true));

    TimingVariable bit;
    // At 1 MHz these are 1 to 15 samples for the low part and at least 61 for low and high
    // together, so 5 + 60 = 65 passes.
    bit.SetLow("1us", "15us", 1e6);
    bit.SetTotal("61us", "", 1e6);
    EXPECT_TRUE(bit.Accepts(5, 60, false));
    EXPECT_FALSE(bit.Accepts(5, 50, false));  // total 55 under 61
    // The total of 76 would do, but the low part of 16 is over its own limit of 15.
    EXPECT_FALSE(bit.Accepts(16, 60, false));
    bit.Total.Max = 70;
    // The total of 505 is now over the maximum of 70; the same lengths pass below once the open
    // end is allowed.
    EXPECT_FALSE(bit.Accepts(5, 500, false));
    EXPECT_TRUE(bit.Accepts(5, 500, true));  // the last bit of a packet idles high
    // Clearing opens the windows again, so even zero lengths are accepted.
    bit.Clear();
    EXPECT_TRUE(bit.Accepts(0, 0, false));
}

TEST(CheckResultItem, NamesTheOutcomeAndFormatsAnythingElse)
{
    CDrawRecorder recorder;
    CDrawTarget target;
    target.SetDrawRecorder(&recorder);
    // The hexadecimal format is what makes the value without a name appear as 0x2.
    const DrawContext view = target.MakeDrawContext({nullptr, 1000, 25, 0, 0, 1000}, kFormatHex);
    const COLORREF colour = 0x0000FF;
    CCheckResultItem item(&colour);
    const std::pair<int, const char*> cases[] = {{0, "Error"}, {1, "Right"}, {2, "0x2"}};
    for (auto [value, label] : cases) {
        // Records of the previous value are dropped so that records[0] belongs to this draw.
        recorder.records.clear();
        EXPECT_TRUE(item.Draw(view, 100, 200, value, 0));
        // This check is fatal because the next lines read the first record, which an empty list
        // does not have.
        ASSERT_FALSE(recorder.records.empty());
        EXPECT_EQ(recorder.records[0].item.label, label);
        EXPECT_EQ(recorder.records[0].colour, colour);
    }
}

}  // namespace
