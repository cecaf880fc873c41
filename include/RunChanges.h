#pragma once
// A batch of changes read from a group kept as runs: the part of IChangeBatch::NextChanges that the
// stores that keep runs share.
#include <cstddef>

#include "platform/core/Types.h"

// For stores that keep a group as runs (a sample and where it starts): of the runs first to
// first + n - 1, those that change under mask from the run before each, their starts into
// positions and their samples into `samples`. startOf(run) and sampleOf(run) read a run (run
// first - 1 too). Returns how many; *last becomes the last of them (it stays when there is none).
// A run changes under mask exactly when it differs there from the run just before it, so the runs
// are looked at side by side: they are copied whole while it is checked whether all of them change
// (a mask over every channel that changes, the usual walk), and only where some do not are they
// written again, each in place and kept when it changed, without a branch on the data. The starts
// and the samples are copied in passes of their own, which the compiler runs several runs at a
// time where the store's layout lets it.
template <class StartOf, class SampleOf>
size_t ChangedRuns(size_t first, size_t n, DWORD mask, StartOf startOf, SampleOf sampleOf, LONGLONG* positions,
                   DWORD* samples, size_t* last)
{
#pragma GCC unroll 4
    for (size_t i = 0; i < n; ++i)
        positions[i] = startOf(first + i);
    DWORD unchanged = 0;  // nonzero when a run does not change under the mask
    for (size_t i = 0; i < n; ++i) {
        const DWORD sample = sampleOf(first + i);
        samples[i] = sample;
        unchanged |= DWORD(((sample ^ sampleOf(first + i - 1)) & mask) == 0);
    }
    if (unchanged == 0) {
        if (n > 0) *last = first + n - 1;
        return n;
    }
    size_t found = 0, lastChanged = *last;
    for (size_t run = first; run < first + n; ++run) {
        const DWORD sample = sampleOf(run);
        positions[found] = startOf(run);
        samples[found] = sample;
        const bool changed = ((sample ^ sampleOf(run - 1)) & mask) != 0;
        lastChanged = changed ? run : lastChanged;
        found += size_t(changed);
    }
    *last = lastChanged;
    return found;
}
