// The export range from the dialog's settings, and the dialog's time texts.
#include <gtest/gtest.h>

#include "export/ExportRange.h"

namespace {

TEST(ExportRange, ByTimeAndByMarks)
{
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {400, 0, "M1", 0}, {150, 0, "M2", 0}};
    struct Case {
        int mode;
        LONGLONG from, to;
        int fromMark, toMark;
        LONGLONG start, end;
    };
    const Case cases[] = {
        {kRangeByMarks, 0, 0, 0, 0, 0, kEndOfCapture},         // start to end of the data
        {kRangeByMarks, 0, 0, 2, 3, 150, 400},                 // M1 to M2, turned round
        {kRangeByMarks, 0, 0, 1, 0, 10, kEndOfCapture},        // the trigger mark to the end
        {kRangeByMarks, 0, 0, 2, 2, 400, kEndOfCapture},       // equal marks: to the end
        {kRangeByMarks, 0, 0, 9, 0, 0, kEndOfCapture},         // a mark gone counts as the start
        {kRangeByTime, 200000, 100000, 2, 3, 100000, 200000},  // backwards
        {kRangeByTime, 500, 0, 0, 0, 500, kEndOfCapture},      // an end of 0
        {kRangeByTime, 500, 500, 0, 0, 500, kEndOfCapture},    // equal ends
    };
    for (const Case& c : cases) {
        ExportSettings settings;
        settings.RangeMode = c.mode;
        settings.FromPos = c.from;
        settings.ToPos = c.to;
        settings.FromMark = c.fromMark;
        settings.ToMark = c.toMark;
        settings.Marks = &marks;
        EXPECT_EQ(GetExportRange(settings), std::make_pair(c.start, c.end)) << c.mode << " " << c.from;
    }
}

TEST(ExportRange, TimeTexts)
{
    struct Case {
        const char* text;
        BOOL read;
        double seconds;
    };
    const Case cases[] = {
        {"2ms", TRUE, 2e-3},  {"1.5US", TRUE, 1.5e-6}, {"3s", TRUE, 3},        {"250ns", TRUE, 250e-9},
        {"4ps", TRUE, 4e-12}, {"s", FALSE, 0},         {"12", FALSE, 0},       {"1,5ms", FALSE, 1e-3},
        {"12ks", FALSE, 12},  {"abcs", FALSE, 0},      {"0.000000s", TRUE, 0},
    };
    for (const Case& c : cases) {
        double seconds = -1;
        EXPECT_EQ(ParseTimeText(c.text, &seconds), c.read) << c.text;
        EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
}

}  // namespace
