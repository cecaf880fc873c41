#pragma once
// A batch of changes read from a group kept as runs: the part of IChangeBatch::NextChanges that the
// stores that keep runs share.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Runs marked in bytes, 1 where a run does not change, read a word (eight runs) at a time: the
// bytes after the last run are 0.
namespace run_marks {
inline constexpr size_t kWord = sizeof(uint64_t);
inline constexpr uint64_t kEveryByte = 0x0101010101010101;
static_assert(std::endian::native == std::endian::little, "a run's mark is byte run % 8 of its word");

inline uint64_t Word(const unsigned char* marks, size_t word)
{
    uint64_t eight = 0;
    std::memcpy(&eight, marks + word * kWord, kWord);
    return eight;
}
// The run of the lowest byte set in a word's bits.
inline size_t Lowest(size_t word, uint64_t bits) { return word * kWord + size_t(std::countr_zero(bits)) / kWord; }

// The n runs less the few marked, the stretches between them moved down whole; the last kept.
inline size_t DropStretches(const unsigned char* marks, size_t n, LONGLONG* positions, DWORD* samples)
{
    size_t kept = 0, from = 0;
    const auto keepUpTo = [&](size_t end) {
        if (kept != from) {
            std::copy(positions + from, positions + end, positions + kept);
            std::copy(samples + from, samples + end, samples + kept);
        }
        kept += end - from;
    };
    for (size_t w = 0; w * kWord < n; ++w)
        for (uint64_t dropped = Word(marks, w); dropped != 0; dropped &= dropped - 1) {
            const size_t drop = Lowest(w, dropped);
            keepUpTo(drop);
            from = drop + 1;
        }
    keepUpTo(n);
    size_t last = n - 1;
    while (marks[last] != 0)
        --last;
    return last;
}

// The n runs less those marked, each kept one moved down alone; the last kept (one is).
inline size_t KeepOneByOne(const unsigned char* marks, size_t n, LONGLONG* positions, DWORD* samples)
{
    size_t kept = 0, last = 0;
    for (size_t w = 0; w * kWord < n; ++w) {
        const size_t runs = std::min(kWord, n - w * kWord);
        const uint64_t inWord = runs == kWord ? ~uint64_t{0} : (uint64_t{1} << (8 * runs)) - 1;
        for (uint64_t keep = ~Word(marks, w) & kEveryByte & inWord; keep != 0; keep &= keep - 1) {
            last = Lowest(w, keep);
            positions[kept] = positions[last];
            samples[kept] = samples[last];
            ++kept;
        }
    }
    return last;
}

// The n runs less those marked, every run moved down over those dropped before it, without a
// branch on the marks (where neither the kept nor the dropped are few, a branch on them would
// mostly guess wrong); the last kept (one is).
inline size_t KeepEach(const unsigned char* marks, size_t n, LONGLONG* positions, DWORD* samples)
{
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        positions[kept] = positions[i];
        samples[kept] = samples[i];
        kept += size_t(1 - marks[i]);
    }
    size_t last = n - 1;
    while (marks[last] != 0)
        --last;
    return last;
}
}  // namespace run_marks

// The same where it is not known whether they all change, for up to kChangedRunsChunk runs: they
// are copied whole while each run that does not change is marked (under a mask over every channel
// that changes, the usual walk, none is). Where some do not, those are dropped in place: where they
// are few (a chip select among a clock's edges), the stretches of runs between them move down
// whole; where the runs kept are few (the clock's edges under the chip select's mask), those move
// down one by one, found a word of marks at a time; otherwise every run moves. Returns how many;
// *last becomes the last of them (it stays when there is none).
// Kept out of line: inlined into ChangedRuns' loop, it copied the starts with a fifth more
// instructions.
inline constexpr size_t kChangedRunsChunk = 64;

template <class StartOf, class SampleOf>
[[gnu::noinline]] size_t ChangedRunsOfChunk(size_t first, size_t n, DWORD mask, StartOf startOf, SampleOf sampleOf,
                                            LONGLONG* positions, DWORD* samples, size_t* last)
{
    using namespace run_marks;
    alignas(kWord) unsigned char unchanged[kChangedRunsChunk] = {};
#pragma GCC unroll 4
    for (size_t i = 0; i < n; ++i)
        positions[i] = startOf(first + i);
    // Compared in the store's own width (a sampleOf of one byte gives bytes, which the compiler
    // compares many more at a time): the samples have no channel above it.
    using Sample = decltype(sampleOf(first));
    const auto under = static_cast<Sample>(mask);
    for (size_t i = 0; i < n; ++i) {
        const Sample sample = sampleOf(first + i);
        samples[i] = sample;
        unchanged[i] = static_cast<Sample>((sample ^ sampleOf(first + i - 1)) & under) == 0;
    }
    // The marks summed byte by byte (at most 8 a byte), then the bytes summed.
    uint64_t sums = 0;
    for (size_t w = 0; w * kWord < n; ++w)
        sums += Word(unchanged, w);
    const size_t dropped = size_t((sums * kEveryByte) >> 56);
    if (dropped == 0) {
        if (n > 0) *last = first + n - 1;
        return n;
    }
    if (dropped == n) return 0;
    // A few: a stretch's move costs about what moving a few runs one by one does.
    constexpr size_t kFew = 8;
    const size_t found = n - dropped;
    if (dropped * kFew <= n)
        *last = first + DropStretches(unchanged, n, positions, samples);
    else if (found * kFew <= n)
        *last = first + KeepOneByOne(unchanged, n, positions, samples);
    else
        *last = first + KeepEach(unchanged, n, positions, samples);
    return found;
}

// The same for any number of runs, a chunk at a time.
template <class StartOf, class SampleOf>
size_t ChangedRuns(size_t first, size_t n, DWORD mask, StartOf startOf, SampleOf sampleOf, LONGLONG* positions,
                   DWORD* samples, size_t* last)
{
    size_t found = 0;
    for (size_t done = 0; done < n; done += kChangedRunsChunk) {
        const size_t chunk = std::min(kChangedRunsChunk, n - done);
        found +=
            ChangedRunsOfChunk(first + done, chunk, mask, startOf, sampleOf, positions + found, samples + found, last);
    }
    return found;
}
