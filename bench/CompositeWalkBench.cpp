// A walk over the composite source, change after change, under a mask spanning four groups:
// the floor of every decoder's speed. The groups keep their samples by change and answer a
// sequential search from where they were, as the drivers' run data does. "Forgetting" drops the
// source's remembered answers before every step: what each step cost before the source kept them.
#include <benchmark/benchmark.h>

#include <random>

#include "EdgeCapture.h"

namespace {

constexpr int kGroups = 4;
constexpr int kChangesPerGroup = 1 << 20;

// Channel 0 of each group toggles at kChangesPerGroup random positions over `length` samples.
std::unique_ptr<CEdgeCapture> MakeCapture(LONGLONG length)
{
    std::mt19937_64 random(1);
    CSignalBuilder signal(kGroups * 32);
    std::uniform_int_distribution<LONGLONG> position(1, length - 1);
    for (int g = 0; g < kGroups; ++g) {
        std::vector<LONGLONG> toggles(kChangesPerGroup);
        for (LONGLONG& t : toggles)
            t = position(random);
        std::sort(toggles.begin(), toggles.end());
        toggles.erase(std::unique(toggles.begin(), toggles.end()), toggles.end());
        bool level = false;
        for (LONGLONG t : toggles)
            signal.Set(g * 32, t, level = !level);
    }
    return signal.Build(length);
}

CEdgeCapture& CaptureOf(LONGLONG length)
{
    static std::unique_ptr<CEdgeCapture> small, large;
    auto& slot = length < 1'000'000'000 ? small : large;
    if (!slot) slot = MakeCapture(length);
    return *slot;
}

void Walk(benchmark::State& state, bool forward, bool forgetting, const ChannelMask& mask = ChannelMask{{1, 1, 1, 1}})
{
    CEdgeCapture& capture = CaptureOf(state.range(0));
    CCompositeSource& source = capture.Composite();
    int64_t changes = 0;
    for (auto _ : state) {
        LONGLONG position = forward ? 0 : capture.End() - 1;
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

void BM_WalkForward(benchmark::State& state) { Walk(state, true, false); }
void BM_WalkBackward(benchmark::State& state) { Walk(state, false, false); }
void BM_WalkForwardForgetting(benchmark::State& state) { Walk(state, true, true); }
void BM_WalkBackwardForgetting(benchmark::State& state) { Walk(state, false, true); }
// A bus inside one group, as most decoders' clock lines are.
void BM_WalkForwardOneGroup(benchmark::State& state) { Walk(state, true, false, ChannelMask{{1}}); }

}  // namespace

BENCHMARK(BM_WalkForward)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardForgetting)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkForwardOneGroup)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackward)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBackwardForgetting)->Arg(1'000'000)->Arg(1'000'000'000)->Unit(benchmark::kMillisecond);
