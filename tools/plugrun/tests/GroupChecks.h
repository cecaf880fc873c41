#pragma once
// Checks a capture group's change searches against the list of its changes under a mask (the
// samples that differ under it from the one before), for the store tests of every layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "RunCapture.h"

// From `from`, the next change is the first one after it, and the previous change lands on the
// last sample before the change at or before it; without such a change the position stays.
inline void ExpectSearchesFrom(CCaptureGroup& group, DWORD mask, const std::vector<LONGLONG>& changes, LONGLONG from)
{
    const auto next = std::upper_bound(changes.begin(), changes.end(), from);
    LONGLONG at = from;
    group.NextChange(&at, mask);
    EXPECT_EQ(at, next == changes.end() ? from : *next) << "next change from " << from;
    at = from;
    group.PrevChange(&at, mask);
    EXPECT_EQ(at, next == changes.begin() ? from : *(next - 1) - 1) << "previous change from " << from;
}

// Every change under mask, read in batches of kBatch, each from where the one before ended.
template <int kBatch>
std::vector<LONGLONG> ChangesInBatches(CCaptureGroup& group, DWORD mask)
{
    std::vector<LONGLONG> walked;
    LONGLONG at = 0;
    for (int got = kBatch; got == kBatch;) {
        LONGLONG found[kBatch];
        DWORD samples[kBatch];
        got = group.NextChanges(&at, mask, found, samples, kBatch);
        walked.insert(walked.end(), found, found + got);
    }
    return walked;
}
