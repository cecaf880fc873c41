// The shared plug-in pieces: word emitting, the two output rows, time and frequency texts, the
// check-result item.
#include <gtest/gtest.h>

#include "CheckResultItem.h"
#include "SampleCountText.h"
#include "SerialWords.h"

namespace {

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
        LONGLONG samples = -7;
        EXPECT_EQ(TextToSampleCount(c.text, 1e6, &samples), c.ok) << c.text;
        EXPECT_EQ(samples, c.ok ? c.samples : -7) << c.text;
    }
    LONGLONG samples = -7;
    EXPECT_FALSE(TextToSampleCount("10us", 0, &samples));  // external clock: no time is known
}

TEST(CheckResultItem, NamesTheOutcomeAndFormatsAnythingElse)
{
    CDrawRecorder recorder;
    SetDrawRecorder(&recorder);
    SetDrawContext(nullptr, 1000, 25, 0, 0, 1000, kFormatHex);
    const COLORREF colour = 0x0000FF;
    CCheckResultItem item(&colour);
    const std::pair<int, const char*> cases[] = {{0, "Error"}, {1, "Right"}, {2, "0x2"}};
    for (auto [value, label] : cases) {
        recorder.records.clear();
        EXPECT_TRUE(item.Draw(100, 200, value, 0));
        ASSERT_FALSE(recorder.records.empty());
        EXPECT_EQ(recorder.records[0].item.label, label);
        EXPECT_EQ(recorder.records[0].colour, colour);
    }
    SetDrawRecorder(nullptr);
}

}  // namespace
