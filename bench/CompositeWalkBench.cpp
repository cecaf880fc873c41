// A walk over the composite source, change after change, under a mask spanning four groups:
// the floor of every decoder's speed. The groups keep their samples by change and answer a
// sequential search from where they were, as the drivers' run data does. "Forgetting" drops the
// source's remembered answers before every step: what each step cost before the source kept them.
// "RunStores" walks the same changes kept in the first-generation drivers' run stores.
#include <benchmark/benchmark.h>

#include <random>

#include "EdgeCapture.h"
#include "RunDataManager.h"

namespace {

constexpr int kGroups = 4;
constexpr int kChangesPerGroup = 1 << 20;

// Channel 0 of group g toggles at kChangesPerGroup random positions over `length` samples.
std::vector<LONGLONG> GroupToggles(std::mt19937_64& random, LONGLONG length)
{
    std::uniform_int_distribution<LONGLONG> position(1, length - 1);
    std::vector<LONGLONG> toggles(kChangesPerGroup);
    for (LONGLONG& t : toggles)
        t = position(random);
    std::sort(toggles.begin(), toggles.end());
    toggles.erase(std::unique(toggles.begin(), toggles.end()), toggles.end());
    return toggles;
}

std::unique_ptr<CEdgeCapture> MakeCapture(LONGLONG length)
{
    std::mt19937_64 random(1);
    CSignalBuilder signal(kGroups * 32);
    for (int g = 0; g < kGroups; ++g) {
        bool level = false;
        for (LONGLONG t : GroupToggles(random, length))
            signal.Set(g * 32, t, level = !level);
    }
    return signal.Build(length);
}

// The same changes as runs in the drivers' stores, behind a composite source of their own.
struct RunStoreCapture {
    explicit RunStoreCapture(LONGLONG length) : end(length)
    {
        std::mt19937_64 random(1);
        CGetData* parts[kGroups];
        for (int g = 0; g < kGroups; ++g) {
            gen1::SampleRuns runs;
            runs.StartRun(0);
            LONGLONG at = 0;
            for (LONGLONG t : GroupToggles(random, length)) {
                runs.ExtendRun(static_cast<uint64_t>(t - at - 1));
                runs.StartRun(runs.values.back() ^ 1u);
                at = t;
            }
            runs.ExtendRun(static_cast<uint64_t>(length - at - 1));
            stores[g].Replace(std::move(runs), 0);
            parts[g] = &stores[g];
        }
        source.SetParts(parts, kGroups);
    }
    CRunDataManager stores[kGroups];
    CCompositeSource source;
    LONGLONG end;
};

CEdgeCapture& CaptureOf(LONGLONG length)
{
    static std::unique_ptr<CEdgeCapture> small, large;
    auto& slot = length < 1'000'000'000 ? small : large;
    if (!slot) slot = MakeCapture(length);
    return *slot;
}

RunStoreCapture& RunStoresOf(LONGLONG length)
{
    static std::unique_ptr<RunStoreCapture> small, large;
    auto& slot = length < 1'000'000'000 ? small : large;
    if (!slot) slot = std::make_unique<RunStoreCapture>(length);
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

void Walk(benchmark::State& state, bool forward, bool forgetting, const ChannelMask& mask = ChannelMask{{1, 1, 1, 1}})
{
    CEdgeCapture& capture = CaptureOf(state.range(0));
    WalkSource(state, capture.Composite(), capture.End(), forward, forgetting, mask);
}

void WalkRunStores(benchmark::State& state, bool forward)
{
    RunStoreCapture& capture = RunStoresOf(state.range(0));
    WalkSource(state, capture.source, capture.end, forward, false, ChannelMask{{1, 1, 1, 1}});
}

void BM_WalkForward(benchmark::State& state) { Walk(state, true, false); }
void BM_WalkBackward(benchmark::State& state) { Walk(state, false, false); }
void BM_WalkForwardForgetting(benchmark::State& state) { Walk(state, true, true); }
void BM_WalkBackwardForgetting(benchmark::State& state) { Walk(state, false, true); }
// A bus inside one group, as most decoders' clock lines are.
void BM_WalkForwardOneGroup(benchmark::State& state) { Walk(state, true, false, ChannelMask{{1}}); }
// Every channel of every group, as an export walks.
void BM_WalkForwardWholeGroups(benchmark::State& state) { Walk(state, true, false, ChannelMask{{~0u, ~0u, ~0u, ~0u}}); }
void BM_WalkForwardRunStores(benchmark::State& state) { WalkRunStores(state, true); }
void BM_WalkBackwardRunStores(benchmark::State& state) { WalkRunStores(state, false); }

}  // namespace

BENCHMARK(BM_WalkForward)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardForgetting)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardOneGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardWholeGroups)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackward)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackwardForgetting)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardRunStores)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackwardRunStores)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
