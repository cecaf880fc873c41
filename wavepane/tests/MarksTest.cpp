// Mark hit test and group moves, ruler ticks, selections (range, words, text), snapping and the
// value tooltip text.
#include <gtest/gtest.h>

#include "IWaveRow.h"
#include "MaskHelpers.h"
#include "RunSource.h"
#include "ScaledValue.h"
#include "platform/core/Exceptions.h"
#include "wavepane/MarkModel.h"
#include "wavepane/SelectionModel.h"
#include "wavepane/TreeWnd.h"

namespace {

WaveMarkArray ThreeMarks()
{
    return {{100, 0xFF, " T ", 0}, {100, 0xFF00FF, "M1", 1}, {300, 0xFFFF, "M2", 1}, {500, 0xFF0000, "M3", 0}};
}

// Labels of marks at one place stand side by side, in mark order; others stay centred on their marks.
TEST(MarkLabels, LabelsThatWouldCoverEachOtherStandSideBySide)
{
    using Wanted = std::vector<std::pair<int, int>>;
    EXPECT_EQ(PlaceMarkLabels(Wanted{{100, 20}, {300, 20}}), (std::vector<int>{100, 300}));
    EXPECT_EQ(PlaceMarkLabels(Wanted{{100, 16}, {96, 24}}), (std::vector<int>{100, 119}));  // M1, then Find
    EXPECT_EQ(PlaceMarkLabels(Wanted{{100, 20}, {100, 20}, {110, 20}}), (std::vector<int>{100, 123, 146}));
    EXPECT_EQ(PlaceMarkLabels(Wanted{{100, 0}, {100, 20}}), (std::vector<int>{100, 100}));  // one out of view
}

}  // namespace

TEST(Marks, HitTestSkipsTheTriggerMarkAndTakesTheFirstNearOne)
{
    TimeBase base;  // 10 pixels per sample
    const WaveMarkArray marks = ThreeMarks();
    const struct {
        LONGLONG u;
        int mark;
    } cases[] = {{1000, 1}, {1004, 1}, {996, 1}, {1005, -1}, {995, -1}, {3002, 2}, {5000, 3}, {4000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindNearMark(base, marks, c.u), c.mark) << c.u;
    const WaveMarkArray triggerOnly = {{100, 0xFF, " T ", 0}};
    EXPECT_EQ(FindNearMark(base, triggerOnly, 1000), -1);
}

TEST(Marks, AGroupMovesTogether)
{
    WaveMarkArray marks = ThreeMarks();
    MoveMarkWithGroup(marks, 2, 350);  // group 1: M1 and M2 shift by 50
    EXPECT_EQ(marks[1].position, 150);
    EXPECT_EQ(marks[2].position, 350);
    EXPECT_EQ(marks[0].position, 100);
    MoveMarkWithGroup(marks, 3, 7);  // no group: alone
    EXPECT_EQ(marks[3].position, 7);
    EXPECT_EQ(marks[1].position, 150);
    EXPECT_THROW(MoveMarkWithGroup(marks, 4, 0), CInvalidArgException);
}

TEST(Marks, VisibleRange)
{
    TimeBase base;
    WaveMark mark{50, 0, "M", 0};
    EXPECT_TRUE(IsMarkVisible(base, mark, 0, 1000));     // samples 0..100
    EXPECT_FALSE(IsMarkVisible(base, mark, 600, 1000));  // samples 60..160
}

TEST(Ruler, TicksEveryTenLongEveryFiftyLabelsEveryHundredButNotAtZero)
{
    const std::vector<RulerTick> ticks = RulerTicks(126, 426, 0);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().x, 126);
    EXPECT_FALSE(ticks.front().label);
    EXPECT_EQ(ticks.front().top, 32);
    EXPECT_EQ(ticks[1].top, 35);
    std::vector<LONGLONG> labels;
    for (const RulerTick& tick : ticks)
        if (tick.label) labels.push_back(tick.absolute);
    EXPECT_EQ(labels, (std::vector<LONGLONG>{100, 200, 300}));
    EXPECT_EQ(ticks.back().x, 126 + 300);  // right edge + 9 reaches no further tick
    // Scrolled by 37 pixels: the first tick sits at absolute 40.
    const std::vector<RulerTick> scrolled = RulerTicks(0, 100, 37);
    EXPECT_EQ(scrolled.front().x, 3);
    EXPECT_EQ(scrolled.front().absolute, 40);
}

// Labels show what one tick step resolves, however odd the zoom; a round zoom keeps its labels.
TEST(Ruler, LabelsAreRoundedToWhatATickStepResolves)
{
    const struct {
        double scale;  // pixels per second (or per sample)
        LONGLONG absolute;
        int numberFlag;
        const char* label;
    } cases[] = {
        {100 / 1.02311795e-3, 100, 0, "1ms"},    // a tick step is 0.1023 ms
        {100 / 1.02311795e-3, 300, 0, "3.1ms"},  // 3.069 ms
        {100 / 1.02311795e-3, 900, 0, "9.2ms"}, {1e5, 100, 0, "1ms"}, {1e5, 1700, 0, "17ms"},
        {100 / 47e-9, 400, 0, "188ns"},  // a step of 4.7 ns resolves whole nanoseconds
        {100 / 12.345, 200, 1, " 25"},   // sample counts: 24.69 samples
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FormatScaledValue(RulerLabelValue(c.absolute, c.scale), c.numberFlag), c.label)
            << c.scale << " " << c.absolute;
}

TEST(Selection, RangeIsClampedToTheData)
{
    TimeBase base;  // 10 pixels per sample
    LONGLONG start = 0, end = 0;
    SelectionRange(base, 0, 100, 300, 1000, start, end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 30);
    SelectionRange(base, 0, 100, 300, 20, start, end);  // right edge past the data
    EXPECT_EQ(end, 19);
    EXPECT_EQ(start, 10);
    SelectionRange(base, 0, 500, 700, 20, start, end);  // wholly past it: onto the last sample
    EXPECT_EQ(start, 19);
    EXPECT_EQ(end, 19);
}

TEST(Selection, WordsHoldTheStartAndAtMostTwentyChanges)
{
    std::vector<RunSource::Run> runs;
    for (int i = 0; i < 40; ++i)
        runs.push_back({i * 10, Value(static_cast<DWORD>(i & 3))});
    RunSource source(std::move(runs), 400);
    WaveSelection selection;
    selection.mask = Value(0x3);
    selection.start = 5;
    selection.end = 399;
    CollectSelectionWords(source, selection);
    EXPECT_EQ(selection.wordCount, 21);
    EXPECT_EQ(selection.words[0], Value(0));
    EXPECT_EQ(selection.words[20], Value(0));  // run 20: 20 & 3
    selection.end = 25;                        // changes at 10 and 20 only
    CollectSelectionWords(source, selection);
    EXPECT_EQ(selection.wordCount, 3);
    selection.mask = Value(0x4);  // a channel that never changes
    CollectSelectionWords(source, selection);
    EXPECT_EQ(selection.wordCount, 1);
}

TEST(Selection, TextNamesEveryRowAndDropsTheLastJoiner)
{
    WaveSelection selection;
    selection.wordCount = 2;
    selection.words[0] = Value(0b0101);
    selection.words[1] = Value(0b0110);
    const std::vector<SelectedRow> rows = {
        {kWaveRowBus, "DATA", Value(0b1111)},   {kWaveRowChannel, "CLK", Value(0b0001)},
        {kWaveRowChannel, "EN", Value(0b0010)}, {kWaveRowPlug, "I2C", {}},
        {kWaveRowBus, "SIG", Value(0b0100)},
    };
    EXPECT_EQ(SelectionText(selection, rows, "2us"),
              "Selected Width=2us\nSet Quick Trigger /Find=\n\tDATA=0x5 and\n\tCLK=Falling Edge and\n\t"
              "EN=Rising Edge and\n\tSIG=High\t");
    selection.wordCount = 1;
    EXPECT_EQ(SelectionText(selection, {{kWaveRowChannel, "EN", Value(0b0010)}}, "1s"),
              "Selected Width=1s\nSet Quick Trigger /Find=\n\tEN=Low\t");
    EXPECT_EQ(SelectionText(selection, {}, "1s"), "");
}

TEST(Snap, FindsTheEdgeInTheDirectionOfTheDrag)
{
    RunSource source({{0, Value(0)}, {100, Value(1)}, {200, Value(0)}}, 300);
    const ChannelMask clk = Value(1);
    const struct {
        LONGLONG s;
        MarkDrag direction;
        LONGLONG snap;
    } cases[] = {
        {150, MarkDrag::Right, 200}, {150, MarkDrag::Left, 100}, {50, MarkDrag::Left, -1},
        {250, MarkDrag::Right, -1},  {300, MarkDrag::Right, -1}, {150, MarkDrag::None, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapPosition(source, clk, c.s, c.direction), c.snap) << c.s;
    EXPECT_EQ(SnapPosition(source, ChannelMask{}, 150, MarkDrag::Right), -1);
}

TEST(ValueTip, ValueAndRunWidth)
{
    RunSource source({{0, Value(0)}, {100, Value(0x5)}, {200, Value(0)}}, 300);
    TimeBase base;  // 1e8 samples/s: 100 samples = 1us
    EXPECT_EQ(ValueTipText(source, base, "DATA", Value(0xFF), 150, "W"), "DATA=0x05(5)\nW=1us");
    EXPECT_EQ(ValueTipText(source, base, "DATA", Value(0xFF), 50, "W"), "DATA=0x00(0)\nW=1us");
}

TEST(Activity, BoxStatesFromTheLiveMasks)
{
    const struct {
        DWORD channels, always, ever;
        Activity state;
    } cases[] = {
        {0x1, 0x1, 0x1, Activity::High},  {0x1, 0x0, 0x1, Activity::Toggling}, {0x1, 0x0, 0x0, Activity::Low},
        {0x3, 0x3, 0x3, Activity::High},  {0x3, 0x1, 0x3, Activity::Toggling}, {0x3, 0x0, 0x0, Activity::Low},
        {0x3, 0x1, 0x1, Activity::Mixed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityOf(Value(c.channels), Value(c.always), Value(c.ever)), c.state) << c.channels;
}
