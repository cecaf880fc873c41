// The search and the exports over a long capture (2^27 samples, a million changes), each beside
// its reference in the same run: FindData beside a bare walk over the same changes of the
// composite source; the binary and per-change CSV exports beside one fwrite loop writing the same
// number of bytes to the same folder; and the per-change CSV export's parts apart: its batched walk
// and its time texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "BenchFiles.h"
#include "BenchSizes.h"
#include "CompositeSource.h"
#include "RunDataManager.h"
#include "export/ExportWriters.h"
#include "platform/core/CFile.h"
#include "search/FindData.h"

namespace {

const LONGLONG kExportSamples = vynbench::Sized(LONGLONG{1} << 27, LONGLONG{1} << 20);  // 134,217,728
const int kChanges = vynbench::Sized(1'000'000, 10'000);
constexpr int kExportChannels = 8;

// Channels 0..7 change at a million random positions; every change flips channel 0 and a random
// set of the others, so the one-channel search sees each change too.
struct LongCapture {
    LongCapture()
    {
        std::mt19937_64 random(7);
        std::uniform_int_distribution<LONGLONG> position(1, kExportSamples - 1);
        std::vector<LONGLONG> starts(kChanges);
        for (LONGLONG& start : starts)
            start = position(random);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        gen1::SampleRuns runs;
        runs.StartRun(0);
        LONGLONG at = 0;
        for (LONGLONG start : starts) {
            runs.ExtendRun(static_cast<uint64_t>(start - at - 1));
            runs.StartRun((runs.values.back() ^ 1u ^ (static_cast<DWORD>(random()) & 0xFEu)) & 0xFFu);
            at = start;
        }
        runs.ExtendRun(static_cast<uint64_t>(kExportSamples - at - 1));
        changes = static_cast<int64_t>(starts.size());
        store.Replace(std::move(runs), 0);
        CGetData* parts[] = {&store};
        IChangeBatch* batches[] = {&store};
        source.SetParts(parts, 1, batches);
        buses = {BusDef{}, BusDef{}};
        buses[0].Name = "D0";
        buses[0].Mask.set(0);
        buses[1].Name = "DATA";
        for (int c = 0; c < kExportChannels; ++c)
            buses[1].Mask.set(static_cast<size_t>(c));
    }

    CRunDataManager store;  // a first-generation analyzer's capture, as the program reads it
    CCompositeSource source;
    BusArray buses;
    int64_t changes = 0;
};

LongCapture& ExportCapture()
{
    static LongCapture capture;
    return capture;
}

// A search for a value channel 0 never has walks every change of the capture.
void BM_FindDataWholeCapture(benchmark::State& state)
{
    LongCapture& capture = ExportCapture();
    FindRequest request;
    request.Mask.set(0);
    request.Values = {ChannelMask{}.set(0), ChannelMask{}.set(0)};  // 1 then 1 again: never a change
    request.Kind = kFindTransition;
    request.Position = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FindData(capture.source, request));
    state.counters["changes/s"] =
        benchmark::Counter(static_cast<double>(capture.changes * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindDataWholeCapture)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

void BM_SourceWalkWholeCapture(benchmark::State& state)
{
    LongCapture& capture = ExportCapture();
    const ChannelMask mask = ChannelMask{}.set(0);
    for (auto _ : state) {
        LONGLONG position = 0;
        for (;;) {
            const LONGLONG before = position;
            benchmark::DoNotOptimize(capture.source.NextChange(&position, mask));
            if (position == before) break;
        }
    }
    state.counters["changes/s"] =
        benchmark::Counter(static_cast<double>(capture.changes * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SourceWalkWholeCapture)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

// The walk the per-change CSV export takes: the changes of all channels a batch at a time.
void BM_SourceBatchedWalkWholeCapture(benchmark::State& state)
{
    LongCapture& capture = ExportCapture();
    const ChannelMask all = capture.buses[1].Mask;  // every channel
    constexpr int kBatch = 256;
    std::vector<LONGLONG> positions(kBatch);
    std::vector<ChannelMask> samples(kBatch);
    for (auto _ : state) {
        LONGLONG position = 0;
        while (capture.source.NextChanges(&position, all, positions.data(), samples.data(), kBatch) == kBatch) {}
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["changes/s"] =
        benchmark::Counter(static_cast<double>(capture.changes * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SourceBatchedWalkWholeCapture)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

// The CSV export's time column alone: the texts of the changes' times, written into a buffer.
void BM_CsvTimeTextsOfChanges(benchmark::State& state)
{
    LongCapture& capture = ExportCapture();
    std::vector<LONGLONG> positions;
    const ChannelMask all = capture.buses[1].Mask;  // every channel
    for (LONGLONG position = 0;;) {
        const LONGLONG before = position;
        capture.source.NextChange(&position, all);
        if (position == before) break;
        positions.push_back(position);
    }
    std::vector<char> buffer(positions.size() * kCsvTimeTextMax);
    for (auto _ : state) {
        CsvTimeWriter writer(1e8f);
        char* out = buffer.data();
        for (LONGLONG position : positions)
            out = writer.Write(position, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["texts/s"] =
        benchmark::Counter(static_cast<double>(positions.size() * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CsvTimeTextsOfChanges)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

void ReportBytes(benchmark::State& state, ULONGLONG bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

ULONGLONG g_binaryBytes = 0;
ULONGLONG g_csvBytes = 0;

void BM_ExportBinary(benchmark::State& state)
{
    LongCapture& capture = ExportCapture();
    const std::string path = vynbench::BenchPath("vyn-bench-export") + ".bin";
    for (auto _ : state) {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        ExportBinary({capture.source, capture.buses, kExportChannels, 1e8f}, 0, kEndOfCapture, file);
        g_binaryBytes = file.GetLength();
        file.Close();
    }
    ReportBytes(state, g_binaryBytes);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportBinary)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

void BM_ExportCsvPerChange(benchmark::State& state)
{
    LongCapture& capture = ExportCapture();
    const std::string path = vynbench::BenchPath("vyn-bench-export") + ".csv";
    for (auto _ : state) {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        ExportCsv({capture.source, capture.buses, kExportChannels, 1e8f}, 0, kEndOfCapture, kCsvPerChange, file);
        g_csvBytes = file.GetLength();
        file.Close();
    }
    ReportBytes(state, g_csvBytes);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportCsvPerChange)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

// The reference: the same number of bytes written with one fwrite loop of 1 MB blocks.
void FwriteLoop(benchmark::State& state, const ULONGLONG& bytes)
{
    const std::string path = vynbench::BenchPath("vyn-bench-fwrite") + ".bin";
    std::vector<char> block(1 << 20, 'x');
    for (auto _ : state) {
        FILE* out = std::fopen(path.c_str(), "wb");
        for (ULONGLONG left = bytes; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<ULONGLONG>(left, block.size()));
            std::fwrite(block.data(), 1, n, out);
            left -= n;
        }
        std::fclose(out);
    }
    ReportBytes(state, bytes);
    std::filesystem::remove(path);
}
void BM_FwriteSameBytesAsBinary(benchmark::State& state) { FwriteLoop(state, g_binaryBytes); }
void BM_FwriteSameBytesAsCsv(benchmark::State& state) { FwriteLoop(state, g_csvBytes); }
BENCHMARK(BM_FwriteSameBytesAsBinary)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(BM_FwriteSameBytesAsCsv)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));

}  // namespace
