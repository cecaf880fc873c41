// Threshold auto-adjust against channels with known analogue swings.
#include <gtest/gtest.h>

#include <map>

#include "ThresholdSweep.h"

namespace {

using namespace gen2;

// Channels that alternate between two voltages at every level read; the comparator is high when
// the voltage is above the pod's threshold.
struct FakePod {
    std::map<int, std::pair<double, double>> swings;  // channel -> (low, high)
    double threshold = 1.55;
    int writes = 0;
    SweepAccess Access()
    {
        return {[this](uint32_t& a, uint32_t& b) {
                    a = b = 0;
                    for (const auto& [channel, swing] : swings) {
                        if (swing.first > threshold) a |= 1u << channel;
                        if (swing.second > threshold) b |= 1u << channel;
                    }
                    return true;
                },
                [this](int, double volts) {
                    threshold = volts;
                    ++writes;
                    return true;
                }};
    }
};

TEST(Gen2ThresholdSweep, HalfwayBetweenTheSwitchingPoints)
{
    FakePod pod;
    pod.swings[0] = {-1.4, 3.9};
    const SweepResult r = AutoAdjustThreshold(0x0000FFFF, 0, 1.55, pod.Access());
    ASSERT_TRUE(r.threshold.has_value());
    EXPECT_NEAR(*r.threshold, 1.25, 0.1);
    EXPECT_EQ(pod.threshold, *r.threshold);
    EXPECT_TRUE(r.dacWritten);
}

TEST(Gen2ThresholdSweep, NoSignalLeavesTheThreshold)
{
    FakePod pod;
    const SweepResult r = AutoAdjustThreshold(0x0000FFFF, 0, 1.55, pod.Access());
    EXPECT_FALSE(r.threshold.has_value());
    EXPECT_EQ(pod.threshold, 1.55);      // written back as it was
    EXPECT_EQ(pod.writes, 2 * 200 + 1);  // both phases ran their 200 steps
}

TEST(Gen2ThresholdSweep, TheCentreFarthestFromZeroWinsAndNarrowSwingsDoNotQualify)
{
    FakePod pod;
    pod.swings[17] = {0.0, 3.0};    // centre about 1.5
    pod.swings[18] = {-3.5, 0.0};   // centre about -1.75
    pod.swings[19] = {0.15, 0.65};  // |sum| < 1 and a window under 0.7
    const SweepResult r = AutoAdjustThreshold(0xFFFF0000, 1, 1.55, pod.Access());
    ASSERT_TRUE(r.threshold.has_value());
    EXPECT_NEAR(*r.threshold, -1.75, 0.1);

    FakePod narrow;
    narrow.swings[19] = {0.15, 0.65};
    EXPECT_FALSE(AutoAdjustThreshold(0xFFFF0000, 1, 1.55, narrow.Access()).threshold.has_value());
}

}  // namespace
