#pragma once
// The QX4100 family counts trigger timers in samples, while the trigger program keeps times in
// ticks of 10 ns: before a start, timer counts become sample counts.
#include <span>

#include "TriggerStep.h"
#include "platform/core/CString.h"

// "QX4116", "QX4124" and "QX4132".
bool CountsTimersInSamples(const CString& deviceName);

// In every record whose CountIsTimer bit is set, Count becomes the sample count at which the
// step's comparison holds exactly when it held on the time: the timer reads n samples of
// `ticksPerSample` ticks, so "n x ticks >= Count" is "n >= Count / ticks" rounded up ("<" alike),
// and "n x ticks > Count" is "n > Count / ticks" rounded down ("<=" alike). "==" and "!=" take the
// first sample that reaches the time (rounded up). The ticks per sample are those of the rate the
// analyzer runs at: 1e8 / rate, rounded to a whole number as its clock divider is. A rate of 0 or
// below (external clock) or above 1e8 leaves the counts unchanged.
void ConvertTimerCounts(std::span<TriggerStep> steps, float sampleRate);
