// From Run to the first drawn screen of the new capture in the program, on each simulated analyzer
// at the smallest and at the deepest depth its setup page offers: the acquisition thread sets the
// trigger and starts the capture, polls the analyzer until it has ended, the driver reads the
// samples back on the UI thread and the view draws them. The simulated analyzers end a capture at
// their first status poll and hand out the whole memory at once, so what is measured is the
// program's own time (and the simulator's making of the samples). "samples" is the capture's
// length and "ns/sample" the time per sample, which shows how the cost grows with the depth.
#include <benchmark/benchmark.h>

#include <memory>

#include "ProgramBench.h"
#include "drivers/gen1/common/SetupDialog.h"
#include "drivers/sim/QX5200Model.h"
#include "drivers/sim/gen2/Gen2Model.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/usb/UsbSimBus.h"
#include "shell/CaptureDocument.h"
#include "shell/MainFrame.h"
#include "shell/ShellIds.h"

namespace {

constexpr DWORD kCaptureWaitMs = 600000;
constexpr UINT kDepthList = gen1::IDC_DEPTH;  // the same control id on every setup page

// The simulated analyzer for a model, paced to end a capture at once.
std::shared_ptr<void> AttachAnalyzer(const char* model)
{
    if (vynsim::CQX5200Model::FindModel(model)) {
        auto sim = vynsim::CQX5200Model::Attach(model);
        if (sim) sim->SetSamplesPerPoll(uint64_t{1} << 40);
        return sim;
    }
    auto sim = vynsim::CGen2Model::Attach(CString(model) == "QXK8322A" ? vynsim::Gen2Board::QXK8322A
                                                                       : vynsim::Gen2Board::QX8351);
    if (sim) sim->SetPollsPerCapture(1);
    return sim;
}

// Chooses the first or the last row of the depth list on the analyzer's setup page, as the user
// does, and confirms the page.
bool ChooseDepth(CCaptureDocument& doc, CWnd& parent, bool deepest)
{
    CWnd* page = doc.Device()->VLI_GetSetupWnd(&parent, nullptr, 0);
    if (!page) return false;
    auto* depth = dynamic_cast<CComboBox*>(vyn::testkit::FindControl(*page, kDepthList));
    if (!depth || depth->GetCount() <= 0) return false;
    depth->SetCurSel(deepest ? depth->GetCount() - 1 : 0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(kDepthList, CBN_SELCHANGE), 0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return true;
}

void CaptureToScreen(benchmark::State& state, const char* model, bool deepest)
{
    const std::shared_ptr<void> analyzer = AttachAnalyzer(model);
    if (!analyzer) return state.SkipWithError("the simulated analyzer did not attach");
    {
        vynbench::Program program;
        auto* doc =
            program.Started() ? dynamic_cast<CCaptureDocument*>(program.app.MainFrame()->GetActiveDocument()) : nullptr;
        if (!doc || !doc->Device()) {
            state.SkipWithError("the program did not start with a document on the analyzer");
        } else if (!ChooseDepth(*doc, *program.app.MainFrame(), deepest)) {
            state.SkipWithError("the setup page has no depth list");
        } else {
            CMainFrame& frame = *program.app.MainFrame();
            for (auto _ : state) {
                frame.SendMessage(WM_COMMAND, MAKEWPARAM(ID_RUN_ONCE, 0), 0);
                const bool ended = vyn::ui::WaitServingSends(
                    [&] {
                        return doc->RunState().runRequest == kRunNone && doc->RunState().lastRunState == kRunNone &&
                               doc->SampleSource().GetEnd() > 0;
                    },
                    kCaptureWaitMs);
                if (!ended) {
                    state.SkipWithError("the capture did not end");
                    break;
                }
                vyn::ui::ProcessPendingEvents();  // the view draws the new capture
            }
            doc->SetModifiedFlag(FALSE);  // the program closes without asking to save the capture
            const double samples = double(doc->SampleSource().GetEnd());
            state.counters["samples"] = samples;
            state.counters["ns/sample"] = benchmark::Counter(samples * double(state.iterations()),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        }
    }
    CSimUsbBus::Instance().DetachAll();
}

}  // namespace

BENCHMARK_CAPTURE(CaptureToScreen, QX5532_smallest, "QX5532", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(CaptureToScreen, QX5532_deepest, "QX5532", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(CaptureToScreen, QXK8322A_smallest, "QXK8322A", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(CaptureToScreen, QXK8322A_deepest, "QXK8322A", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(CaptureToScreen, QX8351_smallest, "QX8351", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(CaptureToScreen, QX8351_deepest, "QX8351", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
