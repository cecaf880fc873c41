#include "acquisition/TriggerTimeConversion.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kTicksPerSecond = 1e8;  // the trigger program's timers count 10 ns ticks
}

bool CountsTimersInSamples(const CString& deviceName)
{
    return deviceName == "QX4116" || deviceName == "QX4124" || deviceName == "QX4132";
}

void ConvertTimerCounts(std::span<TriggerStep> steps, float sampleRate)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return;
    const double divisor = std::floor(kTicksPerSecond / static_cast<double>(sampleRate));
    if (divisor < 1.0) return;  // faster than a tick per sample: no whole divisor
    for (TriggerStep& step : steps) {
        if (!(step.Condition & TriggerCondition::kCountIsTimerBit)) continue;
        step.Count = divisor > std::numeric_limits<DWORD>::max() ? 0 : step.Count / static_cast<DWORD>(divisor);
    }
}
