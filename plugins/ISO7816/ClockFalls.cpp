/*
 * Walks the clock's changes forward once, counting each high-to-low step and dropping batches
 * already passed.
 */
#include "ClockFalls.h"

LONGLONG CountClockFalls(CLineChanges& clock, LONGLONG from, LONGLONG to)
{
    size_t k = clock.FirstAfter(from);
    clock.DropBefore(k);
    k = 0;
    bool high = clock.LevelBefore(k);
    LONGLONG falls = 0;
    for (;; ++k) {
        if (k == clock.Kept() && k > 0 && clock.Position(k - 1) < to) {
            // Indices count from the first kept change, so `k` restarts at 0.
            clock.DropBefore(k);
            k = 0;
        }
        if (!clock.Has(k)) break;
        const bool level = clock.LevelAfter(k);
        if (high && !level) {
            ++falls;
            if (clock.Position(k) >= to) break;
        }
        high = level;
    }
    return falls;
}
