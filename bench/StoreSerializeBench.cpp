// Saving and loading the QXK8322A store's runs in a capture document: in one piece and in the
// progress dialog's steps (whose load builds the change index in a worker), each beside the
// floor it is compared with: a plain memory copy of the same bytes into the same kind of memory.
// Nothing moves the bytes faster than that copy, so it is the only fair yardstick; a reference
// that moved one element at a time through the archive's operators was slower than the store's
// own code and made it look better than it is.
// The archive's file is a memory file: made afresh in each round (its own page faults included),
// or memory kept from round to round (as the document keeps its file's pages), and a load reads
// the document where it lies, as the program reads it. Their floors:
//   - a save into kept memory, and a load into a kept store (the driver's blob load too: a
//     device keeps its store): MemoryCopyOfTheSameBytes (into memory written before, so no page
//     is new);
//   - a save into a fresh memory file: MemoryCopyIntoFreshHeapMemory (a page fault per 4 KiB);
//   - a load into a new store (whose arrays are new huge pages the system must clear first):
//     MemoryCopyIntoFreshHugePages.
// The QX8351 driver keeps the same runs in its own form (values first, counts in the archive's
// count form): its blob load is measured beside a memory copy of its own blob.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "CaptureSettings.h"
#include "devices/DeviceHolder.h"
#include "drivers/gen2/QXK8322A/SignalDataManager.h"
#include "platform/core/ArchiveBlocks.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/LargeBlock.h"

namespace {

using k8322a::CSignalDataManager;

const uint32_t kStoreSamples =
    vynbench::Sized<uint32_t>(10'000'000, 100'000);  // every sample a run of its own: 120 MB of runs

CSignalDataManager& Filled()
{
    static CSignalDataManager store;
    static const bool filled = store.FillTestPattern(kStoreSamples);
    (void)filled;
    return store;
}

const std::vector<uint8_t>& Document()
{
    static const std::vector<uint8_t> bytes = [] {
        CMemFile file(64 << 20);
        CArchive ar(&file, CArchive::store);
        Filled().BeginSerialize(ar).All();
        ar.Close();
        return file.Data();
    }();
    return bytes;
}

// The document's bytes, writable (a memory file works on a caller's buffer only when writable).
std::vector<uint8_t>& DocumentInPlace()
{
    static std::vector<uint8_t> bytes = Document();
    return bytes;
}

void MemoryCopyOf(benchmark::State& state, const std::vector<uint8_t>& document)
{
    std::vector<uint8_t> copy(document.size(), 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), document.data(), document.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

// A copy into a block taken afresh each round; giving the block back is not timed (a new store's
// freeing is not part of its load either).
template <class NewBlock>
void MemoryCopyIntoFreshMemory(benchmark::State& state, NewBlock newBlock)
{
    const std::vector<uint8_t>& document = Document();
    for (auto _ : state) {
        auto copy = newBlock(document.size());
        std::memcpy(copy.get(), document.data(), document.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
vyn::LargeBytes FreshHugePages(size_t bytes) { return vyn::NewLargeBytes(bytes); }
std::unique_ptr<uint8_t[]> FreshHeapMemory(size_t bytes) { return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]); }

void SaveIntoKeptMemory(benchmark::State& state)
{
    CSignalDataManager& store = Filled();
    std::vector<uint8_t> kept(Document().size(), 1);
    for (auto _ : state) {
        CMemFile file;
        file.Attach(kept.data(), UINT(kept.size()));
        CArchive ar(&file, CArchive::store);
        store.BeginSerialize(ar).All();
        ar.Close();
        benchmark::DoNotOptimize(kept.data());
        file.Detach();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kept.size()));
}

// keptStore: into one store from round to round, as a device's store takes one document after
// another: its arrays keep their memory, so no fresh pages are cleared for them. Else a new store
// each round.
void LoadWhereItLies(benchmark::State& state, bool keptStore)
{
    std::vector<uint8_t>& document = DocumentInPlace();
    auto store = std::make_unique<CSignalDataManager>();
    for (auto _ : state) {
        CMemFile file;
        file.Attach(document.data(), UINT(document.size()));
        CArchive ar(&file, CArchive::load);
        store->BeginSerialize(ar).All();
        benchmark::DoNotOptimize(store->GetEnd());
        file.Detach();
        if (!keptStore) {
            state.PauseTiming();
            store = std::make_unique<CSignalDataManager>();  // freeing the store is not part of the load
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}

// A driver's blob of the document (its size, then its section: the settings and the runs), as a
// host that keeps the driver's section as a blob hands it over.
std::vector<uint8_t> BlobOf(const std::function<void(CArchive&)>& writeSection)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    writeSection(ar);
    ar.Close();
    std::vector<uint8_t> blob(4 + file.Data().size());
    const int size = int(blob.size());
    std::memcpy(blob.data(), &size, 4);
    std::memcpy(blob.data() + 4, file.Data().data(), file.Data().size());
    return blob;
}

const std::vector<uint8_t>& K8322ABlob()
{
    static const std::vector<uint8_t> blob = BlobOf([](CArchive& ar) {
        gen2::K8322ASettings settings;
        gen2::Serialize(ar, settings);
        ar.Write(Document().data(), UINT(Document().size()));
    });
    return blob;
}

const std::vector<uint8_t>& QX8351Blob()
{
    static const std::vector<uint8_t> blob = BlobOf([](CArchive& ar) {
        const gen2::CRunList& runs = Filled().Runs();
        ar << gen2::kQX8351DocumentTag;
        gen2::Store(ar, gen2::QX8351Settings{});
        ar.WriteCount(runs.values.size());
        vyn::WriteBlock(ar, runs.values.data(), 4 * runs.values.size());
        ar.WriteCount(runs.positions.size());
        vyn::WriteBlock(ar, runs.positions.data(), 8 * runs.positions.size());
    });
    return blob;
}

// A driver loaded as the program loads it, once: its store is kept from round to round, as a
// device keeps it.
CDeviceHolder& Driver(const char* model)
{
    static std::map<std::string, std::unique_ptr<CDeviceHolder>> drivers;
    std::unique_ptr<CDeviceHolder>& driver = drivers[model];
    if (!driver) driver = std::make_unique<CDeviceHolder>(model);
    return *driver;
}

// The driver takes the blob into its store.
void DriverBlobLoad(benchmark::State& state, const char* model, const std::vector<uint8_t>& (*makeBlob)())
{
    CDeviceHolder& driver = Driver(model);
    if (!driver.Device()) return state.SkipWithError("the driver did not load");
    std::vector<uint8_t> blob = makeBlob();
    for (auto _ : state)
        if (!driver.Device()->VLI_Serialize(kSerializeLoadBlob, blob.data())) state.SkipWithError("load failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}

void Save(benchmark::State& state, bool inSteps)
{
    CSignalDataManager& store = Filled();
    for (auto _ : state) {
        CMemFile file(64 << 20);
        CArchive ar(&file, CArchive::store);
        auto transfer = store.BeginSerialize(ar);
        if (inSteps)
            while (transfer.Step()) {}
        else
            transfer.All();
        ar.Close();
        benchmark::DoNotOptimize(file.GetLength());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
}

void LoadInSteps(benchmark::State& state)
{
    std::vector<uint8_t>& document = DocumentInPlace();
    for (auto _ : state) {
        CMemFile file;
        file.Attach(document.data(), UINT(document.size()));
        CArchive ar(&file, CArchive::load);
        CSignalDataManager store;
        auto transfer = store.BeginSerialize(ar);
        while (transfer.Step()) {}
        benchmark::DoNotOptimize(store.GetEnd());
        file.Detach();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStoreSamples);
}

BENCHMARK_CAPTURE(MemoryCopyOf, document, Document())
    ->Name("K8322AStore/MemoryCopyOfTheSameBytes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemoryCopyIntoFreshMemory, huge_pages, FreshHugePages)
    ->Name("K8322AStore/MemoryCopyIntoFreshHugePages")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemoryCopyIntoFreshMemory, heap, FreshHeapMemory)
    ->Name("K8322AStore/MemoryCopyIntoFreshHeapMemory")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vynbench::Iterations(3));
BENCHMARK(SaveIntoKeptMemory)->Name("K8322AStore/SaveInOnePieceIntoKeptMemory")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadWhereItLies, new_store, false)
    ->Name("K8322AStore/LoadInOnePieceWhereItLies")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadWhereItLies, kept_store, true)
    ->Name("K8322AStore/LoadInOnePieceWhereItLiesIntoAKeptStore")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, one_piece, false)->Name("K8322AStore/SaveInOnePiece")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, steps, true)->Name("K8322AStore/SaveInSteps")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadInSteps)->Name("K8322AStore/LoadInStepsIndexInWorker")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DriverBlobLoad, k8322a, "QXK8322A", K8322ABlob)
    ->Name("K8322AStore/DriverBlobLoad")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MemoryCopyOf, qx8351_blob, QX8351Blob())
    ->Name("QX8351Store/MemoryCopyOfTheSameBytes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DriverBlobLoad, qx8351, "QX8351", QX8351Blob)
    ->Name("QX8351Store/DriverBlobLoad")
    ->Unit(benchmark::kMillisecond);

}  // namespace
