// Zoom ladder, samples and pixels, fit and maximum levels, and the scroll models.
#include <gtest/gtest.h>

#include "platform/ui/Messages.h"
#include "wavepane/ScrollModel.h"
#include "wavepane/TimeBase.h"

TEST(TimeBase, LadderIsOneTwoFiveAroundOnePixelPerNanosecond)
{
    const struct {
        int level;
        bool noTimeBase;
        double scale;
    } cases[] = {
        {1, false, 1e9},  {2, false, 2e9},  {3, false, 5e9},  {4, false, 1e10}, {0, false, 5e8},
        {-1, false, 2e8}, {-2, false, 1e8}, {-3, false, 5e7}, {1, true, 1.0},   {-2, true, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TimeBase::ScaleOfLevel(c.level, c.noTimeBase), c.scale) << c.level;
}

TEST(TimeBase, ConversionsRoundAndTruncateAsTheDisplayDoes)
{
    TimeBase base;  // 1e8 samples/s, level 1: 10 pixels per sample
    EXPECT_EQ(base.SamplesToPixels(3), 30);
    EXPECT_EQ(base.PixelsToSamples(35), 3);
    EXPECT_EQ(base.PixelsToSamples(-35), -3);
    base.level = -5;  // 1e7 pixels/s: one pixel per 10 samples
    EXPECT_EQ(base.SamplesToPixels(14), 1);
    EXPECT_EQ(base.SamplesToPixels(15), 2);  // 1.5 + 0.5
    EXPECT_EQ(base.PixelsToSamples(7), 70);
    // Absurd zooms saturate instead of overflowing.
    base.level = 300;
    EXPECT_GT(base.SamplesToPixels(1'000'000'000'000LL), 0);
}

TEST(TimeBase, TinyRateMeansNoTimeBase)
{
    TimeBase base;
    base.SetSampleRate(0.0f);
    EXPECT_TRUE(base.noTimeBase);
    EXPECT_FLOAT_EQ(base.rate, 1.0f);
    EXPECT_FLOAT_EQ(base.StoredRate(), 0.0f);
    EXPECT_DOUBLE_EQ(base.Scale(), 1.0);
    base.SetSampleRate(2e6f);
    EXPECT_FALSE(base.noTimeBase);
    EXPECT_FLOAT_EQ(base.StoredRate(), 2e6f);
}

TEST(TimeBase, FirstPixelReachingMatchesAColumnByColumnWalk)
{
    for (int level : {-20, -7, -2, 1, 3, 6}) {
        TimeBase base;
        base.level = level;
        for (LONGLONG from : {0LL, 5LL, 123LL}) {
            for (LONGLONG target : {0LL, 1LL, 7LL, 999LL}) {
                LONGLONG walked = from;
                while (base.PixelsToSamples(walked) < target)
                    ++walked;
                EXPECT_EQ(base.FirstPixelReaching(from, target), walked) << level << " " << from << " " << target;
            }
        }
    }
}

TEST(TimeBase, FitAndMaximumLevels)
{
    TimeBase base;  // 1e8 samples/s
    // An empty capture fits at 6; at the maximum one sample spans at least 100 pixels.
    EXPECT_EQ(FitZoomLevel(base, 0, 1000), 6);
    EXPECT_EQ(MaxZoomLevel(base, 0, 1000), 6);  // 500 pixels per sample already
    base.SetSampleRate(1e10f);                  // 10 samples per nanosecond
    const int maxLevel = MaxZoomLevel(base, 0, 1000);
    TimeBase probe = base;
    probe.level = maxLevel;
    EXPECT_GE(probe.SamplesToPixels(1), 100);
    probe.level = maxLevel - 1;
    EXPECT_LT(probe.SamplesToPixels(1), 100);
    base.SetSampleRate(1e8f);
    probe = base;
    // 1e6 samples into 1000 pixels: 1000 samples per pixel or fewer pixels -> 1e5 pixels/s (-11).
    const int fit = FitZoomLevel(base, 1'000'000, 1000);
    probe.level = fit;
    EXPECT_LE(probe.SamplesToPixels(1'000'000), 1000);
    probe.level = fit + 1;
    EXPECT_GT(probe.SamplesToPixels(1'000'000), 1000);
    // Width 0 keeps the current level.
    base.level = 4;
    EXPECT_EQ(FitZoomLevel(base, 1'000'000, 0), 4);
    EXPECT_EQ(ClampZoomLevel(base, 500, 1'000'000, 1000), MaxZoomLevel(base, 1'000'000, 1000));
    EXPECT_EQ(ClampZoomLevel(base, -500, 1'000'000, 1000), fit);
}

// Zooming to fit fills the waveform area: at the fit level the capture's last sample lies one
// pixel inside the right edge, whatever step of the ladder that level has; other levels keep
// theirs.
TEST(TimeBase, TheFitLevelFitsTheCaptureToTheWidth)
{
    const struct {
        LONGLONG end;
        int width;
    } cases[] = {{1'000'000, 1000}, {65'536, 1100}, {3'000'000, 937}, {12'345, 800}};
    for (const auto& c : cases) {
        TimeBase base;
        base.FitTo(c.end, c.width);
        base.level = base.fitLevel;
        EXPECT_EQ(base.SamplesToPixels(c.end), c.width - 1) << c.end << " in " << c.width;
        EXPECT_EQ(FitZoomLevel(base, c.end, c.width), base.fitLevel);  // the ladder decides the level
        base.level = base.fitLevel + 1;
        EXPECT_GT(base.SamplesToPixels(c.end), c.width);
        EXPECT_EQ(base.Scale(), TimeBase::ScaleOfLevel(base.level, false));
    }
    TimeBase empty;
    empty.FitTo(0, 1000);
    EXPECT_EQ(empty.fitScale, 0);  // nothing to fit: the ladder
}

TEST(HorzScroll, PositionIsClampedToTheLastPageAndMirroredOnTheBar)
{
    CHorzScroll scroll;
    scroll.SetRange(10'000, 950);  // total 10100, page 900
    EXPECT_EQ(scroll.Total(), 10'100);
    EXPECT_EQ(scroll.Page(), 900);
    const struct {
        LONGLONG set;
        LONGLONG expected;
    } cases[] = {{-5, 0}, {500, 500}, {9'200, 9'200}, {9'201, 9'200}, {1'000'000, 9'200}};
    for (const auto& c : cases) {
        scroll.SetPos(c.set);
        EXPECT_EQ(scroll.Pos(), c.expected) << c.set;
    }
    scroll.SetPos(0);
    scroll.Request(SB_LINERIGHT, 0);
    EXPECT_EQ(scroll.Pos(), 100);
    scroll.Request(SB_PAGERIGHT, 0);
    EXPECT_EQ(scroll.Pos(), 1000);
    scroll.Request(SB_RIGHT, 0);
    EXPECT_EQ(scroll.Pos(), 9'200);
    scroll.Request(SB_LEFT, 0);
    EXPECT_EQ(scroll.Pos(), 0);
}

TEST(HorzScroll, A64BitPositionRidesA32BitBar)
{
    CHorzScroll scroll;
    scroll.SetRange(400'000'000'000LL, 1000);
    EXPECT_EQ(scroll.BarMax(), 2147483647);
    scroll.Request(SB_THUMBTRACK, 2147483647 / 2);
    EXPECT_NEAR(static_cast<double>(scroll.Pos()), 200'000'000'050.0, 1e3);
    EXPECT_NEAR(scroll.BarPos(), 2147483647 / 2, 2);
}

TEST(VertScroll, ContentHeightAndClamping)
{
    EXPECT_EQ(CVertScroll::ContentHeight(500, 300, 400), 520);
    EXPECT_EQ(CVertScroll::ContentHeight(100, 360, 400), 360);  // short content: the tree's height
    CVertScroll scroll;
    scroll.SetRange(520, 200);
    scroll.Request(SB_BOTTOM, 0);
    EXPECT_EQ(scroll.Pos(), 319);
    scroll.Request(SB_LINEUP, 0);
    EXPECT_EQ(scroll.Pos(), 294);
    scroll.Request(SB_TOP, 0);
    EXPECT_EQ(scroll.Pos(), 0);
    scroll.SetRange(100, 200);  // everything visible
    scroll.Request(SB_PAGEDOWN, 0);
    EXPECT_EQ(scroll.Pos(), 0);
}
