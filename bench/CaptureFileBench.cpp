// Saving and loading a capture document (.wvx) whose QX5532 driver section holds a large store
// (16,777,216 runs of 1 to 7 samples: about 67 M samples, 201 MB),
// side by side with writing and reading the same number of bytes as a plain file. Both sides
// write through to the disk (the document is saved safely: a fresh file, flushed, renamed over).
// Each benchmark reports the page faults of an iteration ("faults"): new memory costs one per page
// on its first touch, and inside a virtual machine they can outweigh the copying itself.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BenchFiles.h"
#include "BenchSizes.h"
#include "RunDataManager.h"
#include "devices/DeviceHolder.h"
#include "document/VynTraceDoc.h"
#include "platform/core/CFile.h"
#include "testing/StubWavePane.h"

namespace {

const size_t kRuns = vynbench::Sized(size_t{1} << 24, size_t{1} << 16);  // 16,777,216 runs

long PageFaultsSoFar()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void ReportPageFaults(benchmark::State& state, long before)
{
    state.counters["faults"] =
        benchmark::Counter(double(PageFaultsSoFar() - before), benchmark::Counter::kAvgIterations);
}

// A document on the QX5532 driver (no analyzer needed) whose store is filled directly.
struct LargeCapture {
    LargeCapture()
    {
        doc.SetDisplay(&display);
        doc.TakeDeviceHolder(std::make_unique<CDeviceHolder>("QX5532"));
        if (!doc.Device()) return;
        doc.LoadDefaultBuses();
        gen1::SampleRuns runs;
        runs.values.resize(kRuns);
        runs.ends.resize(kRuns + 1);
        for (size_t i = 0; i < kRuns; ++i) {
            runs.values[i] = static_cast<uint32_t>(i * 2654435761u);
            runs.ends[i + 1] = runs.ends[i] + 1 + (i % 7);
        }
        // The driver's own store, reached as the driver keeps it.
        static_cast<CRunDataManager*>(doc.SampleSource().GetPart(0))->Replace(std::move(runs), 0);
        path = vynbench::BenchPath("vyn-bench-capture") + ".wvx";
        doc.OnSaveDocument(path.c_str());
        bytes = std::filesystem::file_size(path);
    }
    ~LargeCapture()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    vyn::testing::StubWavePane display;
    CVynTraceDoc doc;
    std::string path;
    size_t bytes = 0;
};

LargeCapture& Capture()
{
    static LargeCapture capture;
    return capture;
}

void SaveCaptureDocument(benchmark::State& state)
{
    LargeCapture& c = Capture();
    if (!c.doc.Device()) return state.SkipWithError("the QX5532 driver did not load");
    const long faults = PageFaultsSoFar();
    for (auto _ : state)
        if (!c.doc.OnSaveDocument(c.path.c_str())) state.SkipWithError("save failed");
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void PlainWrite(benchmark::State& state)
{
    const size_t bytes = Capture().bytes;
    const std::vector<BYTE> data(bytes, 0x5A);
    const std::string path = vynbench::BenchPath("vyn-bench-plain") + ".bin";
    const long faults = PageFaultsSoFar();
    for (auto _ : state) {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        file.Write(data.data(), static_cast<UINT>(bytes));
        file.Flush();
        file.Close();
    }
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    std::filesystem::remove(path);
}

void LoadCaptureDocument(benchmark::State& state)
{
    LargeCapture& c = Capture();
    if (!c.doc.Device()) return state.SkipWithError("the QX5532 driver did not load");
    const long faults = PageFaultsSoFar();
    for (auto _ : state) {
        auto doc = std::make_unique<CVynTraceDoc>();
        vyn::testing::StubWavePane view;
        doc->SetDisplay(&view);
        if (!doc->OnOpenDocument(c.path.c_str())) state.SkipWithError("open failed");
        state.PauseTiming();
        doc.reset();  // freeing the store is not part of the load
        state.ResumeTiming();
    }
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void PlainRead(benchmark::State& state)
{
    LargeCapture& c = Capture();
    std::vector<BYTE> data(c.bytes);
    const long faults = PageFaultsSoFar();
    for (auto _ : state) {
        CFile file(c.path.c_str(), CFile::modeRead);
        UINT done = 0;
        while (done < c.bytes) {
            const UINT read = file.Read(data.data() + done, static_cast<UINT>(c.bytes) - done);
            if (read == 0) break;
            done += read;
        }
        benchmark::DoNotOptimize(data.data());
    }
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

// What new memory costs when it comes a 4 KiB page at a time: the same read as PlainRead, into a
// block of the ordinary heap allocated for it, which takes a page fault per page on first touch
// (inside some virtual machines far more than the copy itself). A load takes its capture's
// memory in huge pages (a fault per 2 MiB) instead.
void PlainReadIntoNewMemory(benchmark::State& state)
{
    LargeCapture& c = Capture();
    const long faults = PageFaultsSoFar();
    for (auto _ : state) {
        std::unique_ptr<BYTE[]> data(new BYTE[c.bytes]);
        CFile file(c.path.c_str(), CFile::modeRead);
        if (file.Read(data.get(), static_cast<UINT>(c.bytes)) != c.bytes) state.SkipWithError("short read");
        benchmark::DoNotOptimize(data.get());
        state.PauseTiming();
        data.reset();  // as the loaded document's freeing is not part of the load
        state.ResumeTiming();
    }
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

// The driver's own part of the above: building its blob (modes 0 and 2) into memory kept from
// one save to the next, as the document keeps it, and reading it back (mode 1); the document
// hands the blob on as one block.
void StoreDriverBlob(ILogicDevice& device, std::vector<BYTE>& blob)
{
    int size = 0;
    device.VLI_Serialize(kSerializeQuerySize, &size);
    blob.resize(static_cast<size_t>(size));
    device.VLI_Serialize(kSerializeStoreBlob, blob.data());
}

void DriverBlobStore(benchmark::State& state)
{
    LargeCapture& c = Capture();
    if (!c.doc.Device()) return state.SkipWithError("the QX5532 driver did not load");
    std::vector<BYTE> blob;
    StoreDriverBlob(*c.doc.Device(), blob);  // the document's first save
    const long faults = PageFaultsSoFar();
    for (auto _ : state) {
        StoreDriverBlob(*c.doc.Device(), blob);
        benchmark::DoNotOptimize(blob.data());
    }
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

void DriverBlobLoad(benchmark::State& state)
{
    LargeCapture& c = Capture();
    if (!c.doc.Device()) return state.SkipWithError("the QX5532 driver did not load");
    std::vector<BYTE> blob;
    StoreDriverBlob(*c.doc.Device(), blob);
    const long faults = PageFaultsSoFar();
    for (auto _ : state)
        c.doc.Device()->VLI_Serialize(kSerializeLoadBlob, blob.data());
    ReportPageFaults(state, faults);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.bytes));
}

}  // namespace

// The program's benchmarks open the same document.
namespace vynbench {
const std::string& LargeCaptureDocument()
{
    static const std::string none;
    return Capture().doc.Device() ? Capture().path : none;
}
}  // namespace vynbench

BENCHMARK(SaveCaptureDocument)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(LoadCaptureDocument)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(PlainReadIntoNewMemory)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(DriverBlobStore)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
BENCHMARK(DriverBlobLoad)->Unit(benchmark::kMillisecond)->Iterations(vynbench::Iterations(3));
