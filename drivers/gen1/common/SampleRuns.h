#pragma once
// A capture as runs: values[k] holds from ends[k] up to ends[k+1]-1. The decoders of every
// first-generation family build one; CRunDataManager keeps it. A long capture holds millions of
// runs, so the arrays live in huge pages once they are large (filled or loaded at a page fault per
// 2 MiB instead of one per 4 KiB).
#include <cstdint>
#include <vector>

#include "platform/core/LargeBlockAllocator.h"

namespace gen1 {

template <class T>
using RunArray = std::vector<T, vyn::LargeBlockBufferAllocator<T>>;

struct SampleRuns {
    RunArray<uint32_t> values;
    RunArray<uint64_t> ends{0};

    void Reset()
    {
        values.clear();
        ends.assign(1, 0);
    }
    void AppendSample(uint32_t word)
    {
        if (!values.empty() && values.back() == word) {
            ++ends.back();
        } else {
            values.push_back(word);
            ends.push_back(ends.back() + 1);
        }
    }
    void StartRun(uint32_t word)
    {
        values.push_back(word);
        ends.push_back(ends.back() + 1);
    }
    void ExtendRun(uint64_t count) { ends.back() += count; }
    uint64_t End() const { return ends.back(); }
};

}  // namespace gen1
