// The result timeline's puts with the busy decoders' item mixes (a word with the idle filler before
// it, a serial character's fields, a frame's fields pushed one by one), and its reads by position
// and by index, in blocks with short idle fillers and without.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BenchSizes.h"
#include "framework/ResultTimeline.h"

namespace {

const std::size_t kItems = vynbench::Sized<std::size_t>(1'000'000, 10'000);  // about, a timeline

// A timeline whose items follow one another, `gap` samples apart (0: right at the end before).
void PutWords(ResultTimeline& t, LONGLONG gap)
{
    LONGLONG at = 0;
    for (std::size_t k = 0; k < kItems / 2; ++k) {
        const LONGLONG start = at + gap;
        t.AppendGroup(ResultItem{1, static_cast<int>(k & 0xFF), start, start + 40});
        at = start + 40;
    }
}

// A serial character: start bit, eight data bits as one item, parity, stop bit, after an idle
// gap (ModBus, HART, PROFIBUS, DMX512, LIN).
void PutCharacters(ResultTimeline& t, LONGLONG gap)
{
    LONGLONG at = 0;
    for (std::size_t k = 0; k < kItems / 5; ++k) {
        const LONGLONG s = at + gap;
        t.AppendGroup(ResultItem{2, 0, s, s + 4}, ResultItem{3, static_cast<int>(k & 0xFF), s + 4, s + 36},
                      ResultItem{4, 1, s + 36, s + 40}, ResultItem{5, 0, s + 40, s + 44});
        at = s + 44;
    }
}

// A frame's fields pushed one by one, the first sharing the frame's start (CAN, USB, SPI).
void PushFrames(ResultTimeline& t, LONGLONG /*gap*/)
{
    LONGLONG at = 0;
    for (std::size_t k = 0; k < kItems / 4; ++k) {
        t.Push({1, 0, at, at + 100});
        t.Push({2, static_cast<int>(k & 0x1FF), at, at + 30});
        t.Push({3, 7, at + 30, at + 62});
        t.Push({4, static_cast<int>(k & 0xFFF), at + 62, at + 100});
        at += 100;
    }
}

template <void (*put)(ResultTimeline&, LONGLONG)>
void BM_Put(benchmark::State& state)
{
    ResultTimeline t;
    for (auto _ : state) {
        t.Clear();
        put(t, state.range(0));
        benchmark::DoNotOptimize(t.Size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * t.Size()));
}
BENCHMARK(BM_Put<PutWords>)->Name("Timeline/PutWords")->Arg(0)->Arg(20);
BENCHMARK(BM_Put<PutCharacters>)->Name("Timeline/PutCharacters")->Arg(0)->Arg(20);
BENCHMARK(BM_Put<PushFrames>)->Name("Timeline/PushFrames")->Arg(0);

// The characters' timeline, with short idle fillers between the characters (a gap) or none.
const ResultTimeline& Characters(LONGLONG gap)
{
    static ResultTimeline timelines[2];
    ResultTimeline& t = timelines[gap != 0 ? 1 : 0];
    if (t.IsEmpty()) PutCharacters(t, gap);
    return t;
}

void BM_FindAt(benchmark::State& state)
{
    const ResultTimeline& t = Characters(state.range(0));
    std::mt19937 random(1);
    const auto last = static_cast<uint32_t>(t.LastEnd());
    for (auto _ : state)
        benchmark::DoNotOptimize(t.FindAt(random() % last));
}
BENCHMARK(BM_FindAt)->Name("Timeline/FindAt")->Arg(0)->Arg(20);

// Item after item, as drawing reads the items in view.
void BM_ByIndex(benchmark::State& state)
{
    const ResultTimeline& t = Characters(state.range(0));
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t[index]);
        index = index + 1 < t.Size() ? index + 1 : 0;
    }
}
BENCHMARK(BM_ByIndex)->Name("Timeline/ByIndex")->Arg(0)->Arg(20);

}  // namespace
