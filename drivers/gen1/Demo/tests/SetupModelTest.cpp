// What the set-up window shows and how its controls change the settings.
#include <gtest/gtest.h>

#include "SetupModel.h"

namespace {
using namespace demo;
using C = CaptureSettings;

// Each entry is the maximum halved once more, with the index as the shift. For 0xFFFFF, depth
// 0x1FFFF is the maximum >> 3, hence entry 3, labelled 128K for its 131072 samples.
TEST(DemoSetup, DepthLists)
{
    C s = C::Defaults();
    DepthList list = BuildDepthList(s);
    EXPECT_EQ(list.labels, (std::vector<std::string>{"64K ", "32K ", "16K ", "8K ", "4K ", "2K ", "1K "}));
    EXPECT_EQ(list.selected, 0);
    s.S[C::kMaxDepth] = 0xFFFFF;
    s.S[C::kDepth] = 0x1FFFF;
    list = BuildDepthList(s);
    EXPECT_EQ(list.labels, (std::vector<std::string>{"1M ", "512K ", "256K ", "128K ", "64K ", "32K ", "16K ", "8K "}));
    EXPECT_EQ(list.selected, 3);
    SelectDepth(s, 99);  // clamped to 8
    EXPECT_EQ(s.S[C::kDepth], 0xFFFFFu >> 8);
}

// The unit index scales the typed number, 0 for Hz and 2 for MHz, before it is rounded to a
// divider. Fast capability raises the maximum to 200 MHz, so 30 MHz becomes 200 / 7 instead of 100
// / 3. The 12,345,678 Hz of the last case is nearest to 100 MHz / 8 = 12.5 MHz.
TEST(DemoSetup, RateTypedIsRoundedToADivider)
{
    struct Case {
        const char* typed;
        int unit;
        bool fast;
        uint32_t rate;
    } cases[] = {
        {"30", 2, false, 33333333},        {"30", 2, true, 28571428},
        {"abc", 2, false, 100000000},       // does not convert: the rate stays
        {"-5", 2, false, 100000000},        // not above 0: the rate stays
        {"123456789", 0, false, 12500000},  // only 8 characters are read: 12,345,678 Hz
    };
    for (const Case& c : cases) {
        C s = C::Defaults();
        s.Set(C::kFastCapable, c.fast ? 1 : 0);
        ApplyRateText(s, c.typed, c.unit, {kModel101, 0});
        EXPECT_EQ(s.S[C::kRate], c.rate) << c.typed;
    }
    EXPECT_EQ(RateText(33333333, 2), "33.333");
    EXPECT_EQ(RateText(28571428, 2), "28.571");
    EXPECT_EQ(UnitIndexFor(33333333), 2);
    EXPECT_EQ(UnitIndexFor(5000), 1);
}

TEST(DemoSetup, Texts)
{
    const C s = C::Defaults();
    EXPECT_EQ(PositionText(s), "50 %,  65535");
    // One sample at 100 MHz lasts 10 ns, and 65535 of them last 655.35 us.
    EXPECT_EQ(PeriodText(s), "10 ns / 655.35 us");
    EXPECT_EQ(TimeText(2.5), "2.50000000 s");
    EXPECT_EQ(TimeText(0.0000125), "12.50 us");
    C zero = s;
    zero.S[C::kRate] = 0;
    EXPECT_FALSE(PeriodText(zero).empty()) << "no division by zero";
}

TEST(DemoSetup, ListsWriteTheirBytes)
{
    C s = C::Defaults();
    // Choice 1 means enabled and low, so it must also clear the high byte, which the defaults set
    // for this input.
    SelectExt(s, 0, 1);
    EXPECT_EQ(s.Get(C::kExt0Enabled), 1);
    EXPECT_EQ(s.Get(C::kExt0High), 0);
    EXPECT_EQ(ExtIndex(s, 0), 1);
    SelectExt(s, 1, 2);
    EXPECT_EQ(ExtIndex(s, 1), 2);
    // Going back to choice 0 after choice 2 shows that switching off is recognised whatever was
    // selected before.
    SelectExt(s, 1, 0);
    EXPECT_EQ(ExtIndex(s, 1), 0);
    SelectThreshold(s, 7);
    EXPECT_EQ(s.S[C::kThreshold], 5000u);
    SelectThreshold(s, 1);
    EXPECT_EQ(ThresholdIndex(s), 1);
}

}  // namespace
