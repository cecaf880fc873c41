#pragma once
// The search for a long level run that the run-measuring serial decoders (ISO 7816, DMX512) use to
// find their footing again after a failed read: it reads run after run until one is longer than a
// threshold, counted in the decoder's own unit (etu, bits).
#include <functional>

#include "platform/core/Types.h"

// A level run as the decoder measured it.
struct MeasuredRun {
    LONGLONG start = 0;
    LONGLONG end = 0;
    LONGLONG units = 0;  // its length in the decoder's unit
};

// Where the search leaves the position once it has found the long run.
enum class LongPulseStop { kRunStart, kRunEnd };

// Reads runs from *position with `readRun` (which measures the next run, advances the position to
// its end and returns it; its success is not consulted: a run too short to count is simply not
// long) until one lasts more than `moreThanUnits`; then *position is that run's start or end and
// the result is true. False once the position reaches `end` without such a run.
bool SeekLongPulse(LONGLONG* position, LONGLONG end, LONGLONG moreThanUnits, LongPulseStop stop,
                   const std::function<MeasuredRun(LONGLONG* position)>& readRun);
