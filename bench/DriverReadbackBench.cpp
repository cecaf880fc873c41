// Driver read-back decoding: how fast a read-back buffer becomes sample runs, in samples per
// second: the QX5200 family's plain and run-length forms at 100 and 200 MHz (the QX4300 family
// decodes with the same code), and the QX4100 family's circular 3-byte memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "Protocol.h"
#include "RunDataManager.h"
#include "drivers/gen1/QX4100/Protocol.h"

namespace {

constexpr size_t kWords = 0x80000;   // a full QX5532 memory
constexpr uint32_t kRunLength = 40;  // samples per run in the compressed buffers

std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        qx5200::PutU32(&bytes[i * 4], words[i]);
    return bytes;
}

// A counter on the low channels with a clock on channel 0: a change at every sample.
std::vector<uint8_t> PlainBuffer()
{
    std::vector<uint32_t> words(kWords);
    for (size_t i = 0; i < kWords; ++i)
        words[i] = uint32_t(i >> 1) << 1 | (i & 1);
    return ToBytes(words);
}

// Sample words alternating with run-length words of kRunLength samples.
std::vector<uint8_t> RunLengthBuffer(bool pairs)
{
    std::vector<uint32_t> words;
    words.reserve(kWords);
    uint32_t value = 0;
    while (words.size() + 4 <= kWords) {
        ++value;
        if (pairs) {
            words.push_back(value);
            words.push_back(value);
            words.push_back(qx5200::kRunLengthMarker | kRunLength / 2);
            words.push_back(qx5200::kRunLengthMarker | kRunLength / 2);
        } else {
            words.push_back(value);
            words.push_back(qx5200::kRunLengthMarker | kRunLength);
        }
    }
    return ToBytes(words);
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& bytes, uint32_t marker, bool doubleRate)
{
    qx5200::SampleRuns runs;
    uint64_t samples = 0;
    for (auto _ : state) {
        const qx5200::DecodeResult r =
            qx5200::DecodeReadBack({bytes.data(), bytes.size(), marker, marker ? 1u : 0, doubleRate}, {100, 0}, runs);
        benchmark::DoNotOptimize(r);
        samples += runs.End();
    }
    state.SetItemsProcessed(int64_t(samples));
    state.counters["runs"] = double(runs.values.size());
}

void BM_DecodePlain(benchmark::State& state) { Decode(state, PlainBuffer(), 0, false); }
void BM_DecodePlainDoubleRate(benchmark::State& state) { Decode(state, PlainBuffer(), 0, true); }
void BM_DecodeRunLength(benchmark::State& state)
{
    Decode(state, RunLengthBuffer(false), qx5200::kRunLengthMarker, false);
}
void BM_DecodeRunLengthDoubleRate(benchmark::State& state)
{
    Decode(state, RunLengthBuffer(true), qx5200::kRunLengthMarker, true);
}

// The QX4100's circular memory: 32K samples of 3 bytes, read from a start sample round to it.
void BM_DecodeQX4100Circular(benchmark::State& state)
{
    std::vector<uint8_t> bytes(qx4100::kReadBufferBytes, 0);
    for (uint32_t i = 0; i < qx4100::kMemorySamples; ++i) {
        bytes[i * 3] = uint8_t(i);  // a counter on the low channels: a change at every sample
        bytes[i * 3 + 1] = uint8_t(i >> 8);
    }
    gen1::SampleRuns runs;
    uint64_t samples = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qx4100::DecodeSamples(bytes.data(), bytes.size(), uint64_t(qx4100::kMemorySamples) * 3,
                                                       1000, 0xFFFFFF, runs));
        samples += runs.End();
    }
    state.SetItemsProcessed(int64_t(samples));
}

BENCHMARK(BM_DecodePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQX4100Circular)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePlainDoubleRate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRunLengthDoubleRate)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- Walking the run store ------------------------------------------------------------------------
// A display or a decoder walks a capture from change to change. The store remembers the run it
// found last, so each step starts without a search; the reference makes every step search from
// scratch (a query elsewhere in between moves the remembered run away), as the store did before.
namespace {

CRunDataManager& WalkStore()
{
    static CRunDataManager store;
    if (store.GetEnd() == 0) {
        gen1::SampleRuns runs;
        for (uint32_t i = 0; i < 2'000'000; ++i)
            runs.AppendSample(i & 0xFF);
        store.Replace(std::move(runs), 0);
    }
    return store;
}

void Walk(benchmark::State& state, bool searchEachStep)
{
    CRunDataManager& store = WalkStore();
    const LONGLONG end = store.GetEnd();
    int64_t steps = 0;
    for (auto _ : state) {
        LONGLONG p = 0;
        for (;;) {
            const LONGLONG before = p;
            store.NextChange(&p, 0x1);
            if (p == before) break;
            if (searchEachStep) benchmark::DoNotOptimize(store.GetSample(end - 1 - p));
            ++steps;
        }
    }
    state.SetItemsProcessed(steps);
}

void BM_WalkNextChange(benchmark::State& state) { Walk(state, false); }
void BM_WalkNextChangeSearchingEachStep(benchmark::State& state) { Walk(state, true); }

BENCHMARK(BM_WalkNextChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkNextChangeSearchingEachStep)->Unit(benchmark::kMillisecond);

}  // namespace
