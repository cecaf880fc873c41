// Opening a large capture document (.wvx) in the program up to its first drawn screen, side by side
// with the document's own load (no program around it) and with reading the file as `cat` does
// (128 KiB at a time, from the page cache). Each reports the most memory an open added on top of
// what the process held before it ("peak MB", from the kernel's high-water mark) beside the
// file's size ("file MB").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "LargeCapture.h"
#include "MainFrame.h"
#include "ProgramBench.h"
#include "VynTraceApp.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/core/CFile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"

namespace {

using vynbench::LargeCapture;

LargeCapture& Capture()
{
    static LargeCapture capture;
    return capture;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// Measures the memory an open adds: the high-water mark starts again from what is resident now.
class PeakMemory {
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_before = StatusKiB("VmRSS");
    }
    double AddedMiB() const { return double(StatusKiB("VmHWM") - m_before) / 1024.0; }

private:
    long m_before = 0;
};

void ReportMemory(benchmark::State& state, double peakMiB)
{
    state.counters["peak MB"] = peakMiB;
    state.counters["file MB"] = double(Capture().bytes) / double(1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Capture().bytes));
}

void OpenInProgram(benchmark::State& state)
{
    LargeCapture& capture = Capture();
    if (!capture.doc.Device()) return state.SkipWithError("the QX5532 driver did not load");
    // The program starts with a new document, which takes an analyzer.
    const auto analyzer = vynsim::CQX5200Model::Attach("QX5532");
    vynbench::Program program;
    if (!program.Started()) return state.SkipWithError("the program did not start");
    CMainFrame& frame = *program.app.MainFrame();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemory memory;
        state.ResumeTiming();
        if (!program.app.OpenDocumentFile(capture.path.c_str())) return state.SkipWithError("open failed");
        vyn::ui::ProcessPendingEvents();  // the window shown and drawn
        state.PauseTiming();
        peak = std::max(peak, memory.AddedMiB());
        frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
        vyn::ui::ProcessPendingEvents();
        state.ResumeTiming();
    }
    ReportMemory(state, peak);
    CSimUsbBus::Instance().DetachAll();
}

void LoadWithoutProgram(benchmark::State& state)
{
    LargeCapture& capture = Capture();
    if (!capture.doc.Device()) return state.SkipWithError("the QX5532 driver did not load");
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemory memory;
        auto doc = std::make_unique<CVynTraceDoc>();
        vyn::testing::StubWavePane view;
        doc->SetDisplay(&view);
        state.ResumeTiming();
        if (!doc->OnOpenDocument(capture.path.c_str())) return state.SkipWithError("open failed");
        state.PauseTiming();
        peak = std::max(peak, memory.AddedMiB());
        doc.reset();  // freeing the store is not part of the load
        state.ResumeTiming();
    }
    ReportMemory(state, peak);
}

void CatFile(benchmark::State& state)
{
    LargeCapture& capture = Capture();
    std::vector<BYTE> piece(128 << 10);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemory memory;
        state.ResumeTiming();
        CFile file(capture.path.c_str(), CFile::modeRead);
        while (file.Read(piece.data(), static_cast<UINT>(piece.size())) != 0)
            benchmark::DoNotOptimize(piece.data());
        state.PauseTiming();
        peak = std::max(peak, memory.AddedMiB());
        state.ResumeTiming();
    }
    ReportMemory(state, peak);
}

}  // namespace

BENCHMARK(OpenInProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadWithoutProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CatFile)->Unit(benchmark::kMillisecond)->Iterations(5);
