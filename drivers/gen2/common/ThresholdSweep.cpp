/*
 * Steps a pod's DAC through its range twice, up from -10 V and down from 10 V, and records for
 * each channel the voltage at which its two level samples first differ. The upward pass gives a
 * channel's lower switching point, the downward pass its upper one. The adjustment needs both from
 * a channel, takes a midpoint from them, and writes the DAC one last time, because the sweep
 * leaves it at some other voltage.
 */
#include "ThresholdSweep.h"

#include <array>
#include <cmath>

namespace gen2 {

namespace {

constexpr int kSteps = 200;
constexpr double kStepVolts = 0.1;

struct ChannelSweep {
    bool seen = false;
    bool found = false;
    double volts = 0;
};

// One phase: from `start` in steps of `direction` volts. `seenIf` picks the channels whose level
// says the threshold has not reached them yet.
void Phase(uint32_t mask, int pod, double start, double direction, bool rising, std::array<ChannelSweep, 32>& sweep,
           bool& anyFound, const SweepAccess& access)
{
    if (pod == 1 && !access.setDac(pod, start)) return;
    uint32_t found = 0;
    for (int i = 0; i < kSteps && found != mask; ++i) {
        uint32_t a = 0, b = 0;
        if (!access.readLevels(a, b)) return;
        const double v = start + direction * i * kStepVolts;
        // Going up, a channel not yet reached reads high in both samples; going down, it reads low
        // in both.
        const uint32_t steady = rising ? (a & b) : ~(a | b);
        const uint32_t toggling = a ^ b;
        for (int c = 0; c < 32; ++c) {
            const uint32_t bit = 1u << c;
            if (steady & bit) sweep[c].seen = true;
            if ((toggling & bit) && sweep[c].seen && !sweep[c].found) {
                sweep[c].found = true;
                sweep[c].volts = v;
                anyFound = true;
            }
            if (sweep[c].found) found |= bit;
        }
        // Channels outside the mask are tracked too; left in, they would keep found from equalling
        // mask and the early stop would not happen.
        found &= mask;
        if (!access.setDac(pod, v)) return;
    }
}

}  // namespace

SweepAccess StatusSweepAccess(std::function<bool(uint32_t words[15])> readStatusWords,
                              std::function<bool(int pod, double volts)> setDac)
{
    SweepAccess access;
    access.readLevels = [read = std::move(readStatusWords)](uint32_t& first, uint32_t& second) {
        uint32_t words[15];
        for (int i = 0; i < 5; ++i)
            read(words);
        // Only this sixth read decides success and supplies the samples.
        if (!read(words)) return false;
        first = words[8];
        second = words[9];
        return true;
    };
    access.setDac = std::move(setDac);
    return access;
}

SweepResult AutoAdjustThreshold(uint32_t channelMask, int pod, double current, const SweepAccess& access)
{
    const uint32_t half = pod == 1 ? 0xFFFF0000u : 0x0000FFFFu;
    std::array<ChannelSweep, 32> rising{}, falling{};
    bool anyFound = false;
    if (channelMask & half) {
        Phase(channelMask, pod, -10.0, 1.0, true, rising, anyFound, access);
        Phase(channelMask, pod, 10.0, -1.0, false, falling, anyFound, access);
    }
    SweepResult result;
    if (anyFound) {
        double best = 0.0;
        bool qualified = false;
        for (int c = 0; c < 32; ++c) {
            if (!(channelMask & (1u << c)) || !rising[c].found || !falling[c].found) continue;
            const double sum = falling[c].volts + rising[c].volts;
            // Skips a small swing near 0 V: 0.1 and 0.5 V give sum 0.6 and swing 0.4, while -1.5
            // and 1.5 V pass on their swing of 3.
            if (std::fabs(sum) < 1.0 && falling[c].volts - rising[c].volts <= 0.7) continue;
            // The midpoint farthest from 0 V wins: 0.2 and 3.0 V give 1.6.
            if (!qualified || std::fabs(sum) / 2 > std::fabs(best)) best = sum / 2;
            qualified = true;
        }
        if (qualified) result.threshold = best;
    }
    result.dacWritten = access.setDac(pod, result.threshold.value_or(current));
    return result;
}

}  // namespace gen2
