// Change searches over the composite source: what every decoder, the display and the search pay
// per edge. The fake groups keep their samples run-length, as drivers do, so a walk's cost should
// follow the number of edges and stay flat as the capture grows longer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "CompositeSource.h"
#include "tests/FakeGroupData.h"

namespace {

constexpr int kSourceGroups = 4;  // a 128-channel analyzer

// Each group gets `edges` runs at random positions over `length` samples, every run changing a
// random non-empty set of the group's channels.
struct GroupedCapture {
    GroupedCapture(int edges, LONGLONG length)
    {
        std::mt19937_64 random(42);
        std::uniform_int_distribution<LONGLONG> position(1, length - 1);
        for (int g = 0; g < kSourceGroups; ++g) {
            std::vector<LONGLONG> starts(static_cast<size_t>(edges));
            for (LONGLONG& start : starts)
                start = position(random);
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            std::vector<FakeGroupData::Run> runs{{0, 0}};
            for (LONGLONG start : starts)
                runs.push_back({start, runs.back().value ^ (static_cast<DWORD>(random()) | 1u)});
            groups.push_back(std::make_unique<FakeGroupData>(std::move(runs), length));
        }
        CGetData* parts[kSourceGroups];
        for (int g = 0; g < kSourceGroups; ++g)
            parts[g] = groups[static_cast<size_t>(g)].get();
        source.SetParts(parts, kSourceGroups);
    }

    std::vector<std::unique_ptr<FakeGroupData>> groups;
    CCompositeSource source;
};

// A mask with bit 0 of every group: a bus that spans the whole analyzer.
ChannelMask SpanningMask()
{
    ChannelMask mask;
    for (int g = 0; g < kSourceGroups; ++g)
        mask.Words[g] = 1;
    return mask;
}

void WalkForward(benchmark::State& state, const ChannelMask& mask)
{
    GroupedCapture capture(static_cast<int>(state.range(0)), state.range(1));
    int64_t edges = 0;
    for (auto _ : state) {
        LONGLONG position = 0;
        for (;;) {
            const LONGLONG before = position;
            benchmark::DoNotOptimize(capture.source.NextChange(&position, mask));
            if (position == before) break;
            ++edges;
        }
    }
    state.SetItemsProcessed(edges);
    state.counters["edges/s"] = benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsRate);
}

void BM_NextChangeAcrossGroups(benchmark::State& state) { WalkForward(state, SpanningMask()); }
void BM_NextChangeOneGroup(benchmark::State& state) { WalkForward(state, ChannelMask{{0xFF}}); }

void BM_PrevChangeAcrossGroups(benchmark::State& state)
{
    GroupedCapture capture(static_cast<int>(state.range(0)), state.range(1));
    const ChannelMask mask = SpanningMask();
    int64_t edges = 0;
    for (auto _ : state) {
        LONGLONG position = capture.source.GetEnd() - 1;
        for (;;) {
            const LONGLONG before = position;
            benchmark::DoNotOptimize(capture.source.PrevChange(&position, mask));
            if (position == before) break;
            ++edges;
        }
    }
    state.SetItemsProcessed(edges);
}

void BM_GetSample(benchmark::State& state)
{
    GroupedCapture capture(1 << 16, LONGLONG{1} << 30);
    LONGLONG position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(capture.source.GetSample(position));
        position = (position + 7919) & ((LONGLONG{1} << 30) - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Bus values: a bus of 8 neighbouring channels, one of 16 scattered channels, one of 64 channels
// across two words.
void BM_PackMaskedBits(benchmark::State& state)
{
    ChannelMask mask;
    switch (state.range(0)) {
    case 0: mask.Words[0] = 0x0000FF00; break;
    case 1: mask.Words[0] = 0x55555555; break;
    default:
        mask.Words[2] = ~DWORD{0};
        mask.Words[3] = ~DWORD{0};
        break;
    }
    ChannelMask sample{{0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PackMaskedBits(sample, mask, 128));
        sample.Words[0] += 0x01010101;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Arguments: edges per group, capture length in samples. The same edges over a 1000 times longer
// capture must cost the same.
BENCHMARK(BM_NextChangeAcrossGroups)
    ->Args({1 << 12, 1 << 20})
    ->Args({1 << 12, LONGLONG{1} << 30})
    ->Args({1 << 18, LONGLONG{1} << 30});
BENCHMARK(BM_NextChangeOneGroup)
    ->Args({1 << 12, 1 << 20})
    ->Args({1 << 12, LONGLONG{1} << 30})
    ->Args({1 << 18, LONGLONG{1} << 30});
BENCHMARK(BM_PrevChangeAcrossGroups)->Args({1 << 12, 1 << 20})->Args({1 << 12, LONGLONG{1} << 30});
BENCHMARK(BM_GetSample);
BENCHMARK(BM_PackMaskedBits)->Arg(0)->Arg(1)->Arg(2);
