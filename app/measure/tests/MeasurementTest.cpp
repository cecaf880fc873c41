// Measurement texts against captures worked out by hand.
#include <gtest/gtest.h>

#include "ISampleSource.h"
#include "measure/Measurement.h"
#include "testing/CaptureFixture.h"

namespace {

// A clock on channel 0 from sample 1000 on: high for 5 samples of every 10.
SmallCapture Clock()
{
    std::vector<FakeGroupData::Run> runs{{0, 0}};
    for (LONGLONG k = 0; k < 150; ++k) {
        runs.push_back({1000 + 10 * k, 1});
        runs.push_back({1005 + 10 * k, 0});
    }
    return SmallCapture(std::move(runs), 3000);
}

MeasureItem Item(const char* from, const char* to, int kind, const char* signal = "")
{
    MeasureItem item;
    item.fromMark = from;
    item.toMark = to;
    item.kind = kind;
    item.third = signal;
    return item;
}

const BusArray kBuses = {SmallCapture::Bus("D", {0, 1, 2, 3}), SmallCapture::Bus("CLK", {0}),
                         SmallCapture::Bus("D[3]", {5})};

TEST(Measurement, TextsOfEveryKind)
{
    SmallCapture capture = Clock();
    const WaveMarkArray marks = {
        {10, 0, " T ", 0}, {1000, 0, "M1", 0}, {2000, 0, "M2", 0}, {100, 0, "A", 0}, {250, 0, "B", 0}};
    struct Case {
        MeasureItem item;
        float rate;
        const char* text;
    };
    const Case cases[] = {
        {Item("B", "A", kMeasureInterval), 1e8f, "B - A = 1.5us"},
        {Item("B", "A", kMeasureFrequency), 1e8f, "1/(B - A) = 666.67KHz"},
        {Item("A", "B", kMeasureInterval), 1e8f, "A - B = -1.5us"},
        {Item("A", "B", kMeasureFrequency), 1e8f, "1/(A - B) = -666.67KHz"},
        {Item("A", "A", kMeasureFrequency), 1e8f, "1/(A - A) = ----"},
        {Item("B", "A", kMeasureInterval), 0.0f, "B - A = 150"},  // no time base: samples
        {Item("B", "A", kMeasureFrequency), 0.0f, "1/(B - A) = 0.01Hz"},
        {Item("M1", "M2", kMeasureDutyRatio, "CLK"), 1e8f, "Duty Ratio(CLK,M1~M2)=50.000000%"},
        {Item("M2", "M1", kMeasureEdges, "CLK"), 1e8f, "Edges(CLK,M2~M1)=199"},
        {Item("M1", "M2", kMeasureRisingEdges, "CLK"), 1e8f, "Posedge(CLK,M1~M2)=99"},
        {Item("M1", "M2", kMeasureFallingEdges, "D[0]"), 1e8f, "Negedge(D[0],M1~M2)=100"},
        {Item("M1", "M2", kMeasureMinPulseWidth, "CLK"), 1e8f, "Min Impulse Width(CLK,M1~M2)=50ns"},
        {Item("M1", "M2", kMeasureRisingEdges, "D"), 1e8f, "Posedge(D,M1~M2)=0"},  // not one channel
        {Item("M1", "M1", kMeasureDutyRatio, "CLK"), 1e8f, "Duty Ratio(CLK,M1~M1)=0.000000%"},
        {Item("M1", "M1", kMeasureEdges, "CLK"), 1e8f, "Edges(CLK,M1~M1)=0"},
        {Item("M1", "M1", kMeasureMinPulseWidth, "CLK"), 1e8f, "Min Impulse Width(CLK,M1~M1)=0s"},
        {Item("M1", "M2", kMeasureDutyRatio, ""), 1e8f, ""},  // a signal not chosen again after loading
        {Item("M1", "M2", 9, "CLK"), 1e8f, ""},
    };
    for (const Case& c : cases) {
        const std::optional<CString> text = MeasureText(c.item, marks, kBuses, capture.source, c.rate);
        ASSERT_TRUE(text.has_value()) << c.text;
        EXPECT_EQ(*text, c.text);
    }
    EXPECT_FALSE(MeasureText(Item("M1", "M9", kMeasureInterval), marks, kBuses, capture.source, 1e8f).has_value());
}

// A capture that did not trigger: nothing measures from its trigger mark; the other marks still do.
TEST(Measurement, NothingMeasuresFromATriggerMarkWithoutATrigger)
{
    SmallCapture capture = Clock();
    const WaveMarkArray marks = {{kNoTriggerPos, 0, " T ", 0}, {1000, 0, "M1", 0}, {2000, 0, "M2", 0}};
    for (const MeasureItem& item : {Item(" T ", "M1", kMeasureInterval), Item("M2", " T ", kMeasureFrequency),
                                    Item(" T ", "M2", kMeasureEdges, "CLK")})
        EXPECT_FALSE(MeasureText(item, marks, kBuses, capture.source, 1e8f).has_value()) << item.fromMark.GetString();
    EXPECT_EQ(MeasureText(Item("M2", "M1", kMeasureInterval), marks, kBuses, capture.source, 1e8f).value_or(""),
              "M2 - M1 = 10us");
}

TEST(Measurement, SignalNames)
{
    struct Case {
        const char* name;
        int channel;  // -1: not resolved
    };
    const Case cases[] = {
        {"CLK", 0},  {"D[3]", 5},  // the name of a one-channel bus wins over base[j]
        {"D[1]", 1}, {"D[4]", -1}, {"X[0]", -1}, {"D[]", -1}, {"D[1x]", -1}, {"[1]", -1},
    };
    for (const Case& c : cases) {
        const std::optional<ChannelMask> mask = ResolveSignal(c.name, kBuses);
        EXPECT_EQ(mask.has_value(), c.channel >= 0) << c.name;
        if (mask && c.channel >= 0) {
            EXPECT_EQ(*mask, ChannelMask{}.set(static_cast<size_t>(c.channel))) << c.name;
        }
    }
    EXPECT_EQ(*ResolveSignal("D", kBuses), kBuses[0].Mask);
}

TEST(Measurement, MeasurementsOfARemovedMarkGoWithIt)
{
    MeasureList list = {Item("M1", "M2", kMeasureInterval), Item("M2", "M3", kMeasureInterval),
                        Item("M3", "M1", kMeasureFrequency)};
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}, {70, 0, "M2", 0}};
    EXPECT_EQ(RemoveMeasurementsWithoutMarks(list, marks), 2);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].toMark, "M2");
}

}  // namespace
