// Start-up to a shown main window with a new document on the simulated QX5532 (settings, the
// single-instance claim, the frame with its bars, the acquisition thread, the analyzer chosen and
// taken, the view with its display), side by side with a bare tabbed frame shown alone.
#include <benchmark/benchmark.h>

#include "ProgramBench.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "shell/MainFrame.h"

namespace {

using vynbench::UseScratchHome;

void ProgramStartup(benchmark::State& state)
{
    UseScratchHome();
    auto sim = vynsim::CQX5200Model::Attach("QX5532");
    if (!sim) return state.SkipWithError("the simulated QX5532 did not attach");
    for (auto _ : state) {
        CVynTraceApp app{vynbench::InstanceName()};
        if (!app.InitInstance() || !app.MainFrame()->GetActiveDocument())
            return state.SkipWithError("start-up did not end with a document");
        vyn::ui::ProcessPendingEvents();
        state.PauseTiming();
        app.MainFrame()->SendMessage(WM_CLOSE);
        app.ExitInstance();
        state.ResumeTiming();
    }
    CSimUsbBus::Instance().DetachAll();
}
BENCHMARK(ProgramStartup)->Unit(benchmark::kMillisecond)->Iterations(7);

void BareFrameShown(benchmark::State& state)
{
    UseScratchHome();
    vyn::ui::EnsureApplication();
    for (auto _ : state) {
        CMDIFrameWnd frame;
        frame.Create(nullptr, "vynTrace");
        frame.ShowWindow(SW_SHOW);
        vyn::ui::ProcessPendingEvents();
        state.PauseTiming();
        frame.DestroyWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BareFrameShown)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
