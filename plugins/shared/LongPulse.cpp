#include "LongPulse.h"

bool SeekLongPulse(LONGLONG* position, LONGLONG end, LONGLONG moreThanUnits, LongPulseStop stop,
                   const std::function<MeasuredRun(LONGLONG* position)>& readRun)
{
    while (*position < end) {
        const LONGLONG before = *position;
        const MeasuredRun run = readRun(position);
        if (run.units > moreThanUnits) {
            *position = stop == LongPulseStop::kRunStart ? run.start : run.end;
            return true;
        }
        // A reader that cannot move on has met the end of what it may read.
        if (*position <= before) return false;
    }
    return false;
}
