#pragma once
// Threshold auto-adjust: sweeps a pod's threshold DAC from -10 V upwards and from +10 V downwards,
// notes at which voltage each channel starts toggling, and sets the threshold halfway between the
// two switching points of the channel with the widest swing.
#include <cstdint>
#include <functional>
#include <optional>

namespace gen2 {

struct SweepAccess {
    // The two level samples of channels 0-31 after five discarded status reads; false on failure.
    std::function<bool(uint32_t& first, uint32_t& second)> readLevels;
    // Writes the pod's DAC; false on failure.
    std::function<bool(int pod, double volts)> setDac;
};

struct SweepResult {
    std::optional<double> threshold;  // none: nothing switched, or no channel qualified
    bool dacWritten = false;          // the final write's result
};

// Level samples from the live status words (w8, w9), taken after five reads that are discarded
// so that the comparators have settled on the new threshold.
SweepAccess StatusSweepAccess(std::function<bool(uint32_t words[15])> readStatusWords,
                              std::function<bool(int pod, double volts)> setDac);

// pod 0: channels 0-15 (DAC channel 24), pod 1: channels 16-31 (DAC channel 25). The final DAC
// write sets the threshold found, or `current` when none was.
SweepResult AutoAdjustThreshold(uint32_t channelMask, int pod, double current, const SweepAccess& access);

inline constexpr char kAutoAdjustFailedText[] = "调整失败，请检查信号源和信号线的连接后重试！";

}  // namespace gen2
