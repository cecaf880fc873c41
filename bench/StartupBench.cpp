// Start-up to a shown and usable main window with a new document on the simulated QX5532 (settings,
// the single-instance claim, the frame with its bars, the acquisition thread, the analyzer chosen
// and taken, the view with its display), beside its floor: a bare tabbed frame started the same
// way (made, shown maximised, updated, then usable). The program's end, its application object's
// included, is not timed there: it is no part of the next start; ProgramExit times it on its own.
#include <benchmark/benchmark.h>

#include <memory>

#include "ProgramBench.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/ui/UiApp.h"
#include "platform/usb/UsbSimBus.h"
#include "shell/MainFrame.h"

namespace {

using vynbench::UntilUsable;
using vynbench::UseScratchHome;

void ProgramStartup(benchmark::State& state)
{
    UseScratchHome();
    auto sim = vynsim::CQX5200Model::Attach("QX5532");
    if (!sim) return state.SkipWithError("the simulated QX5532 did not attach");
    for (auto _ : state) {
        auto app = std::make_unique<CVynTraceApp>(vynbench::InstanceName());
        if (!app->InitInstance() || !app->MainFrame()->GetActiveDocument())
            return state.SkipWithError("start-up did not end with a document");
        UntilUsable();
        state.PauseTiming();
        app->MainFrame()->SendMessage(WM_CLOSE);
        app->ExitInstance();
        app.reset();
        state.ResumeTiming();
    }
    CSimUsbBus::Instance().DetachAll();
}
BENCHMARK(ProgramStartup)->Unit(benchmark::kMillisecond)->Iterations(7);

// The end the user waits on: the main window closed (its bars' state saved), the program's end
// (the acquisition thread stopped) and its application object gone (the single-instance
// watcher stopped).
void ProgramExit(benchmark::State& state)
{
    UseScratchHome();
    auto sim = vynsim::CQX5200Model::Attach("QX5532");
    if (!sim) return state.SkipWithError("the simulated QX5532 did not attach");
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<CVynTraceApp>(vynbench::InstanceName());
        if (!app->InitInstance() || !app->MainFrame()->GetActiveDocument())
            return state.SkipWithError("start-up did not end with a document");
        UntilUsable();
        state.ResumeTiming();
        app->MainFrame()->SendMessage(WM_CLOSE);
        app->ExitInstance();
        app.reset();
    }
    CSimUsbBus::Instance().DetachAll();
}
BENCHMARK(ProgramExit)->Unit(benchmark::kMillisecond)->Iterations(7);

void BareFrameShown(benchmark::State& state)
{
    UseScratchHome();
    vyn::ui::EnsureApplication();
    for (auto _ : state) {
        CMDIFrameWnd frame;
        frame.Create(nullptr, "vynTrace");
        frame.ShowWindow(SW_SHOWMAXIMIZED);
        frame.UpdateWindow();
        UntilUsable();
        state.PauseTiming();
        frame.DestroyWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BareFrameShown)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
