// The second-generation stores' masked searches over a capture of 100 million runs: through the
// change index and, beside it, a plain scan run by run; and the index build.
#include <benchmark/benchmark.h>

#include <random>

#include "BenchSizes.h"
#include "drivers/gen2/common/ChangeIndex.h"

namespace {

using gen2::CChangeIndex;
using gen2::CRunList;

const size_t kIndexRuns = vynbench::Sized<size_t>(100'000'000, 1'000'000);

// Channels 0-3 change at almost every run, channel 8 about every 1000 runs, channel 16 about
// every million; channel 24 never.
const CRunList& IndexedCapture()
{
    static const CRunList runs = [] {
        CRunList list;
        list.positions.reserve(kIndexRuns + 1);
        list.values.reserve(kIndexRuns);
        list.Begin();
        std::mt19937 rng(1);
        uint32_t value = 0;
        int64_t position = 0;
        for (size_t i = 0; i < kIndexRuns; ++i) {
            position += 1 + (rng() & 3);
            list.Append(position, value);
            uint32_t flip = 1u << (rng() & 3);
            if (rng() % 1000 == 0) flip |= 1u << 8;
            if (rng() % 1000000 == 0) flip |= 1u << 16;
            value ^= flip;
        }
        return list;
    }();
    return runs;
}

CChangeIndex& Index()
{
    static CChangeIndex index(IndexedCapture());
    if (!index.IsBuilt()) index.Build();
    return index;
}

// The reference: from the run holding the position, step run by run.
bool PlainNextChange(const CRunList& runs, int64_t* position, uint32_t mask)
{
    size_t cache = 0;
    const int64_t run = runs.RunAt(*position, cache);
    if (run < 0) return false;
    const uint32_t start = runs.values[size_t(run)] & mask;
    for (size_t r = size_t(run) + 1; r < runs.RunCount(); ++r) {
        if ((runs.values[r] & mask) != start) {
            *position = runs.positions[r];
            return true;
        }
    }
    return false;
}

void MaskedSearch(benchmark::State& state, bool indexed)
{
    const CRunList& runs = IndexedCapture();
    CChangeIndex& index = Index();
    const auto mask = static_cast<uint32_t>(state.range(0));
    std::mt19937_64 rng(7);
    const int64_t end = runs.End();
    for (auto _ : state) {
        int64_t position = static_cast<int64_t>(rng() % uint64_t(end));
        uint32_t value = 0;
        const bool found = indexed ? index.NextChange(&position, &value, mask) : PlainNextChange(runs, &position, mask);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(position);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["runs"] = double(runs.RunCount());
}

void BM_Gen2IndexedSearch(benchmark::State& state) { MaskedSearch(state, true); }
void BM_Gen2PlainScan(benchmark::State& state) { MaskedSearch(state, false); }

// Channel 0 (busy), channel 8 (every ~1000 runs), channel 16 (every ~million runs).
BENCHMARK(BM_Gen2IndexedSearch)->Arg(0x1)->Arg(0x100)->Arg(0x10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gen2PlainScan)->Arg(0x1)->Arg(0x100)->Arg(0x10000)->Unit(benchmark::kMicrosecond);

void BM_Gen2IndexBuild(benchmark::State& state)
{
    const CRunList& runs = IndexedCapture();
    for (auto _ : state) {
        CChangeIndex index(runs);
        index.Build();
        benchmark::DoNotOptimize(index.IsBuilt());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(runs.RunCount()));
}
BENCHMARK(BM_Gen2IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(2));

}  // namespace
