#pragma once
// The QX4100 family counts trigger timers in samples, while the trigger program keeps times in
// ticks of 10 ns: before a start, timer counts are divided by the ticks per sample.
#include <span>

#include "TriggerStep.h"
#include "platform/core/CString.h"

// "QX4116", "QX4124" and "QX4132".
bool CountsTimersInSamples(const CString& deviceName);

// In every record whose CountIsTimer bit is set: Count := Count / (1e8 / sampleRate), the divisor
// taken as a whole number. A rate of 0 or below (external clock) or above 1e8 gives no divisor and
// leaves the counts unchanged.
void ConvertTimerCounts(std::span<TriggerStep> steps, float sampleRate);
