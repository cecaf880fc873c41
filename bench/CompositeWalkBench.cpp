// A walk over the composite source, change after change, under a mask spanning four groups:
// the floor of every decoder's speed. The groups keep their samples by change and answer a
// sequential search from where they were, as the drivers' run data does. "Forgetting" drops the
// source's remembered answers before every step: what each step cost before the source kept them.
// "RunStores" walks the same changes kept in the first-generation drivers' run stores
// ("RunStoreSingleGroup" the one-group capture's).
// "SingleGroup" walks a capture of one group (an analyzer of up to 32 channels, the usual case)
// whose channel 0 changes as often as the four groups together.
// "PlainMerge" is the floor the walks are measured against: the same toggle positions merged
// straight from their sorted arrays, with no masks and no samples. It counts every group's toggle,
// while a walk counts a position once however many groups change there (at 1 M samples the four
// groups' 2.5 M toggles fall on about 1 M positions), so the walks over several groups also give
// "toggles/s": the groups' changes they went through per second, the plain merge's measure.
#include <benchmark/benchmark.h>

#include <random>

#include "BenchSizes.h"
#include "EdgeCapture.h"
#include "RunDataManager.h"

namespace {

constexpr int kGroups = 4;
const int kChangesPerGroup = vynbench::Sized(1 << 20, 1 << 12);

// Channel 0 of group g toggles at `changes` random positions over `length` samples.
std::vector<LONGLONG> GroupToggles(std::mt19937_64& random, LONGLONG length, int changes = kChangesPerGroup)
{
    std::uniform_int_distribution<LONGLONG> position(1, length - 1);
    std::vector<LONGLONG> toggles(static_cast<size_t>(changes));
    for (LONGLONG& t : toggles)
        t = position(random);
    std::sort(toggles.begin(), toggles.end());
    toggles.erase(std::unique(toggles.begin(), toggles.end()), toggles.end());
    return toggles;
}

std::unique_ptr<CEdgeCapture> MakeCapture(LONGLONG length, int groups)
{
    std::mt19937_64 random(1);
    CSignalBuilder signal(groups * 32);
    for (int g = 0; g < groups; ++g) {
        bool level = false;
        for (LONGLONG t : GroupToggles(random, length, kGroups * kChangesPerGroup / groups))
            signal.Set(g * 32, t, level = !level);
    }
    return signal.Build(length);
}

// The same changes as runs in the drivers' stores, behind a composite source of their own.
struct RunStoreCapture {
    RunStoreCapture(LONGLONG length, int groups) : stores(static_cast<size_t>(groups)), end(length)
    {
        std::mt19937_64 random(1);
        std::vector<CGetData*> parts;
        std::vector<IChangeBatch*> batches;
        for (CRunDataManager& store : stores) {
            gen1::SampleRuns runs;
            runs.StartRun(0);
            LONGLONG at = 0;
            for (LONGLONG t : GroupToggles(random, length, kGroups * kChangesPerGroup / groups)) {
                runs.ExtendRun(static_cast<uint64_t>(t - at - 1));
                runs.StartRun(runs.values.back() ^ 1u);
                at = t;
            }
            runs.ExtendRun(static_cast<uint64_t>(length - at - 1));
            toggles += static_cast<int64_t>(runs.values.size()) - 1;
            store.Replace(std::move(runs), 0);
            parts.push_back(&store);
            batches.push_back(&store);
        }
        source.SetParts(parts.data(), groups, batches.data());
    }
    std::vector<CRunDataManager> stores;
    CCompositeSource source;
    LONGLONG end;
    int64_t toggles = 0;  // every group's changes
};

CEdgeCapture& CaptureOf(LONGLONG length, int groups = kGroups)
{
    static std::unique_ptr<CEdgeCapture> captures[2][2];
    auto& slot = captures[groups == 1][length >= 1'000'000'000];
    if (!slot) slot = MakeCapture(length, groups);
    return *slot;
}

RunStoreCapture& RunStoresOf(LONGLONG length, int groups)
{
    static std::unique_ptr<RunStoreCapture> captures[2][2];
    auto& slot = captures[groups == 1][length >= 1'000'000'000];
    if (!slot) slot = std::make_unique<RunStoreCapture>(length, groups);
    return *slot;
}

void WalkSource(benchmark::State& state, CCompositeSource& source, LONGLONG end, bool forward, bool forgetting,
                const ChannelMask& mask)
{
    int64_t changes = 0;
    for (auto _ : state) {
        LONGLONG position = forward ? 0 : end - 1;
        for (;;) {
            const LONGLONG before = position;
            if (forgetting) source.SetTriggerPos(0);
            benchmark::DoNotOptimize(forward ? source.NextChange(&position, mask) : source.PrevChange(&position, mask));
            if (position == before) break;
            ++changes;
        }
    }
    state.counters["changes/s"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate);
}

// One walk over the source a batch of changes at a time (NextChanges), as an export reads; the
// changes it went through. A function of its own, so that an instruction count can be kept to it
// (bench/compare_walk.sh).
[[gnu::noinline]] int64_t WalkOnceInBatches(CCompositeSource& source, const ChannelMask& mask,
                                            std::vector<LONGLONG>& positions, std::vector<ChannelMask>& samples)
{
    const int batch = static_cast<int>(positions.size());
    int64_t changes = 0;
    LONGLONG position = 0;
    for (int found = batch; found == batch;) {
        found = source.NextChanges(&position, mask, positions.data(), samples.data(), batch);
        benchmark::DoNotOptimize(samples[0]);
        changes += found;
    }
    return changes;
}

// The same walk a batch at a time; toggles (when given) are the groups' changes in one walk.
void WalkSourceInBatches(benchmark::State& state, CCompositeSource& source, const ChannelMask& mask,
                         int64_t toggles = 0)
{
    constexpr int kBatch = 256;
    std::vector<LONGLONG> positions(kBatch);
    std::vector<ChannelMask> samples(kBatch);
    int64_t changes = 0;
    for (auto _ : state)
        changes += WalkOnceInBatches(source, mask, positions, samples);
    state.counters["changes/s"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate);
    if (toggles > 0)
        state.counters["toggles/s"] =
            benchmark::Counter(static_cast<double>(toggles * state.iterations()), benchmark::Counter::kIsRate);
}

void Walk(benchmark::State& state, bool forward, bool forgetting, const ChannelMask& mask = ChannelMask{{1, 1, 1, 1}},
          int groups = kGroups)
{
    CEdgeCapture& capture = CaptureOf(state.range(0), groups);
    WalkSource(state, capture.Composite(), capture.End(), forward, forgetting, mask);
}

void WalkRunStores(benchmark::State& state, bool forward, int groups = kGroups)
{
    RunStoreCapture& capture = RunStoresOf(state.range(0), groups);
    WalkSource(state, capture.source, capture.end, forward, false, ChannelMask{{1, 1, 1, 1}});
}

// The toggles of each group merged into one ascending walk, the nearest of the groups' next
// toggles at each step; the toggles it went through. A function of its own, as the walks', and one
// for each group count: whether the compiler fixed the count (inlined with a constant) or not made
// the one-group merge take twice the time from one build to the next.
template <size_t kGroupCount>
[[gnu::noinline]] int64_t MergeOnce(const std::vector<std::vector<LONGLONG>>& toggles)
{
    int64_t changes = 0;
    std::vector<size_t> next(kGroupCount, 0);
    for (;;) {
        LONGLONG nearest = INT64_MAX;
        size_t from = 0;
        for (size_t g = 0; g < kGroupCount; ++g) {
            if (next[g] < toggles[g].size() && toggles[g][next[g]] < nearest) {
                nearest = toggles[g][next[g]];
                from = g;
            }
        }
        if (nearest == INT64_MAX) break;
        benchmark::DoNotOptimize(nearest);
        ++next[from];
        ++changes;
    }
    return changes;
}

template <int kGroupCount>
void PlainMerge(benchmark::State& state)
{
    constexpr int groups = kGroupCount;
    std::mt19937_64 random(1);
    std::vector<std::vector<LONGLONG>> toggles;
    for (int g = 0; g < groups; ++g)
        toggles.push_back(GroupToggles(random, state.range(0), kGroups * kChangesPerGroup / groups));
    int64_t changes = 0;
    for (auto _ : state)
        changes += MergeOnce<kGroupCount>(toggles);
    state.counters["changes/s"] = benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kIsRate);
}

void BM_PlainMerge(benchmark::State& state) { PlainMerge<kGroups>(state); }
void BM_PlainMergeSingleGroup(benchmark::State& state) { PlainMerge<1>(state); }
void BM_WalkForward(benchmark::State& state) { Walk(state, true, false); }
void BM_WalkBackward(benchmark::State& state) { Walk(state, false, false); }
void BM_WalkForwardForgetting(benchmark::State& state) { Walk(state, true, true); }
void BM_WalkBackwardForgetting(benchmark::State& state) { Walk(state, false, true); }
// A bus inside one group, as most decoders' clock lines are.
void BM_WalkForwardOneGroup(benchmark::State& state) { Walk(state, true, false, ChannelMask{{1}}); }
// Every channel of every group, as an export walks.
void BM_WalkForwardWholeGroups(benchmark::State& state) { Walk(state, true, false, ChannelMask{{~0u, ~0u, ~0u, ~0u}}); }
void BM_WalkForwardSingleGroup(benchmark::State& state) { Walk(state, true, false, ChannelMask{{1}}, 1); }
void BM_WalkBackwardSingleGroup(benchmark::State& state) { Walk(state, false, false, ChannelMask{{1}}, 1); }
void BM_BatchesSingleGroup(benchmark::State& state)
{
    CEdgeCapture& capture = CaptureOf(state.range(0), 1);
    WalkSourceInBatches(state, capture.Composite(), ChannelMask{{1}});
}
void BM_BatchesRunStoreSingleGroup(benchmark::State& state)
{
    WalkSourceInBatches(state, RunStoresOf(state.range(0), 1).source, ChannelMask{{1}});
}
void BM_BatchesRunStores(benchmark::State& state)
{
    RunStoreCapture& capture = RunStoresOf(state.range(0), kGroups);
    WalkSourceInBatches(state, capture.source, ChannelMask{{1, 1, 1, 1}}, capture.toggles);
}
void BM_WalkForwardRunStores(benchmark::State& state) { WalkRunStores(state, true); }
void BM_WalkBackwardRunStores(benchmark::State& state) { WalkRunStores(state, false); }
void BM_WalkForwardRunStoreSingleGroup(benchmark::State& state) { WalkRunStores(state, true, 1); }

}  // namespace

BENCHMARK(BM_PlainMerge)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainMergeSingleGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForward)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardForgetting)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardOneGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardWholeGroups)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackward)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackwardForgetting)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardSingleGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackwardSingleGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardRunStores)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackwardRunStores)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardRunStoreSingleGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchesSingleGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchesRunStoreSingleGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchesRunStores)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
