#pragma once
// A batch of changes read from a group kept as runs: the part of IChangeBatch::NextChanges that the
// stores that keep runs share.
#include <cstddef>

#include "platform/core/Types.h"

// For stores that keep a group as runs (a sample and where it starts), of the runs first to
// first + n - 1: startOf(run) and sampleOf(run) read a run (run first - 1 too); their starts go
// into positions and their samples into `samples`.

// Every one of the runs, known to change (all the channels that change there lie in the mask, and
// a run differs from the run before it): the starts and the samples each in a pass of their own,
// which the compiler runs several runs at a time where the store's layout lets it.
template <class StartOf, class SampleOf>
void CopyRuns(size_t first, size_t n, StartOf startOf, SampleOf sampleOf, LONGLONG* positions, DWORD* samples)
{
#pragma GCC unroll 4
    for (size_t i = 0; i < n; ++i)
        positions[i] = startOf(first + i);
    for (size_t i = 0; i < n; ++i)
        samples[i] = sampleOf(first + i);
}

// The same where it is not known whether they all change: they are copied whole while it is checked
// whether all of them change (a mask over every channel that changes, the usual walk). Where some do
// not, those are dropped in place: the runs after the first of them move down over it, each kept
// when it changed, without a branch on the data. Returns how many; *last becomes the last of them
// (it stays when there is none).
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
    // The runs before the first that does not change stay where they are (one does, as the check
    // above found, so the scan for it stops within the runs).
    DWORD before = sampleOf(first - 1);
    size_t found = 0;
    for (; ((samples[found] ^ before) & mask) != 0; ++found)
        before = samples[found];
    size_t lastChanged = found > 0 ? first + found - 1 : *last;
    for (size_t i = found; i < n; ++i) {
        const DWORD sample = samples[i];
        positions[found] = positions[i];
        samples[found] = sample;
        const bool changed = ((sample ^ before) & mask) != 0;
        lastChanged = changed ? first + i : lastChanged;
        found += size_t(changed);
        before = sample;
    }
    *last = lastChanged;
    return found;
}
