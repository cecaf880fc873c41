// Opening a large capture document (.wvx) in the program up to its first drawn screen, beside
// reading the file as `cat` does (128 KiB at a time, from the page cache); the document's own load
// without the program around it is LoadCaptureDocument (CaptureFileBench.cpp, built into this
// program too). The open reports the most memory it added on top of what the process held before
// it ("peak MB", from the kernel's high-water mark) beside the file's size ("file MB").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramBench.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/core/CFile.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "shell/MainFrame.h"

namespace vynbench {
const std::string& LargeCaptureDocument();  // CaptureFileBench.cpp: empty when the driver did not load
}

namespace {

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

void ReportMemory(benchmark::State& state, double peakMiB, const std::string& path)
{
    const auto bytes = std::filesystem::file_size(path);
    state.counters["peak MB"] = peakMiB;
    state.counters["file MB"] = double(bytes) / double(1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void OpenInProgram(benchmark::State& state)
{
    const std::string& path = vynbench::LargeCaptureDocument();
    if (path.empty()) return state.SkipWithError("the QX5532 driver did not load");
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
        if (!program.app.OpenDocumentFile(path.c_str())) return state.SkipWithError("open failed");
        vyn::ui::ProcessPendingEvents();  // the window shown and drawn
        state.PauseTiming();
        peak = std::max(peak, memory.AddedMiB());
        frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
        vyn::ui::ProcessPendingEvents();
        state.ResumeTiming();
    }
    ReportMemory(state, peak, path);
    CSimUsbBus::Instance().DetachAll();
}

void CatFile(benchmark::State& state)
{
    const std::string& path = vynbench::LargeCaptureDocument();
    if (path.empty()) return state.SkipWithError("the QX5532 driver did not load");
    std::vector<BYTE> piece(128 << 10);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemory memory;
        state.ResumeTiming();
        CFile file(path.c_str(), CFile::modeRead);
        while (file.Read(piece.data(), static_cast<UINT>(piece.size())) != 0)
            benchmark::DoNotOptimize(piece.data());
        state.PauseTiming();
        peak = std::max(peak, memory.AddedMiB());
        state.ResumeTiming();
    }
    ReportMemory(state, peak, path);
}

}  // namespace

BENCHMARK(OpenInProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CatFile)->Unit(benchmark::kMillisecond)->Iterations(5);
