#include "acquisition/TriggerTimeConversion.h"

#include <cmath>

namespace {
constexpr double kTicksPerSecond = 1e8;  // the trigger program's timers count 10 ns ticks

// The sample count that keeps "timer op count" true on the same samples.
DWORD SamplesFor(DWORD ticks, double ticksPerSample, WORD op)
{
    const double samples = static_cast<double>(ticks) / ticksPerSample;
    const bool roundDown = op == kOpGreater || op == kOpLessEqual;
    return static_cast<DWORD>(roundDown ? std::floor(samples) : std::ceil(samples));
}
}  // namespace

bool CountsTimersInSamples(const CString& deviceName)
{
    return deviceName == "QX4116" || deviceName == "QX4124" || deviceName == "QX4132";
}

void ConvertTimerCounts(std::span<TriggerStep> steps, float sampleRate)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return;
    const double exact = kTicksPerSecond / static_cast<double>(sampleRate);
    if (exact < 1.0) return;  // faster than a tick per sample: the counts stay
    // the analyzer divides its 100 MHz clock by a whole number, the nearest to the rate asked for
    const double ticksPerSample = std::round(exact);
    for (TriggerStep& step : steps) {
        if (!(step.Condition & TriggerCondition::kCountIsTimerBit)) continue;
        const WORD op = TriggerCondition::Unpack(step.Condition).countOp;
        step.Count = SamplesFor(step.Count, ticksPerSample, op);
    }
}
