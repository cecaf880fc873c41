/*
 * Runs long work behind modal progress dialogs in two ways. CWorkProgressDlg gives the work to a
 * thread and polls it from a timer; atomic flags carry the outcome back, and the thread is joined
 * before DoModal returns. CSaveProcDlg stays on the UI thread and does one step per timer tick,
 * then completes any remaining steps after the dialog has closed. Both build their window from a
 * template registered on first use.
 */
#include "ProgressDialog.h"

#include <algorithm>

#include "platform/core/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"

namespace gen2 {

using vyn::ui::ControlKind;
using vyn::ui::DialogControl;
using vyn::ui::DialogTemplate;

namespace {
// The template of a setup, registered once in the module that holds this code.
HINSTANCE RegisterTemplate(const ProgressDialogSetup& setup)
{
    // The address of this very function identifies the module, so the template is found in the
    // driver that contains the code, not in the host program.
    const HINSTANCE module = vyn::ui::ModuleFromAddress(reinterpret_cast<const void*>(&RegisterTemplate));
    DialogTemplate dialog;
    // The first setup registered under an id wins: a later one with the same templateId gets the
    // earlier caption and controls.
    if (vyn::ui::FindDialog(module, setup.templateId, dialog)) return module;
    dialog.caption = setup.caption;
    dialog.width = 420;
    dialog.controls.push_back(DialogControl{setup.progressId, ControlKind::Progress, "", 0, {}});
    if (setup.cancelId)
        dialog.controls.push_back(DialogControl{setup.cancelId, ControlKind::PushButton, "取消", 0, {}});
    vyn::ui::RegisterDialog(module, setup.templateId, dialog);
    return module;
}
}  // namespace

// The template is registered while the base class arguments are evaluated, so it exists before
// CDialog is constructed. It has to use the setup parameter, because m_setup is not yet
// initialized at that point.
CWorkProgressDlg::CWorkProgressDlg(const ProgressDialogSetup& setup, Work work, Progress progress, Abort abort,
                                   CWnd* parent)
    : CDialog(setup.templateId, parent, RegisterTemplate(setup)),
      m_setup(setup),
      m_work(std::move(work)),
      m_progress(std::move(progress)),
      m_abort(std::move(abort))
{}

CWorkProgressDlg::~CWorkProgressDlg()
{
    // Destroying a std::thread that is still joinable terminates the process, so a worker that
    // DoModal has not joined is stopped and joined here.
    if (m_worker.joinable()) {
        if (m_abort) m_abort();
        m_worker.join();
    }
}

INT_PTR CWorkProgressDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // However the dialog ended, the work has ended before the caller uses what it read. Work
    // stopped without the user's Cancel did not do what it was asked, whatever it returns.
    if (m_worker.joinable()) {
        // Work that ended just before the dialog closed keeps its own result; only work still
        // running is marked as stopped early, and only if the user did not cancel.
        if (!m_workDone) {
            m_stoppedEarly = !m_cancelled;
            if (m_stoppedEarly) VYN_TRACE("gen2", "the progress dialog ended before its work: the work was stopped");
            if (m_abort) m_abort();
        }
        m_worker.join();
    }
    // OnTimer has already called Finish when the dialog ended by itself; this covers the other
    // ways out.
    if (!m_finished) Finish();
    return m_cancelled || !Succeeded() ? IDCANCEL : result;
}

BOOL CWorkProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(int(m_setup.progressId)));
    bar->SetRange32(0, 100);
    bar->SetPos(0);
    m_worker = std::thread([this] {
        // The result is stored before m_workDone, so whoever sees the work as done also sees its
        // final result. An empty work counts as success.
        m_succeeded = m_work ? m_work() : true;
        m_workDone = true;
    });
    SetTimer(m_setup.timerId, m_setup.periodMs);
    return TRUE;
}

void CWorkProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != m_setup.timerId) return CDialog::OnTimer(id);
    auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(int(m_setup.progressId)));
    if (!m_workDone) {
        // The bar never goes back while one read-out runs.
        m_highest = std::max(m_highest, m_progress ? std::clamp(m_progress(), 0, 100) : 0);
        bar->SetPos(m_highest);
        return;
    }
    bar->SetPos(100);
    KillTimer(m_setup.timerId);
    // The worker has already set its done flag, so this join waits only for the thread to exit,
    // and DoModal then finds nothing left to stop.
    if (m_worker.joinable()) m_worker.join();
    Finish();
    EndDialog(m_cancelled || !m_succeeded ? IDCANCEL : IDOK);
}

void CWorkProgressDlg::Finish()
{
    m_finished = true;
    m_highest = 0;
}

BOOL CWorkProgressDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == m_setup.cancelId && HIWORD(wParam) == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The base class handler is deliberately not called, as it would close the window at once; OnTimer
// closes it when the work returns. Each further Cancel calls the abort function again, so that
// function must tolerate repeated calls.
void CWorkProgressDlg::OnCancel()
{
    // The dialog stays until the worker has stopped after its current piece.
    m_cancelled = true;
    if (m_abort) m_abort();
}

namespace {
constexpr UINT kSaveTemplate = 4002;
constexpr UINT kSaveProgress = 4000;
constexpr UINT kSaveTimer = 667;
}  // namespace

CSaveProcDlg::CSaveProcDlg(const char* title, Step step, Progress progress, CWnd* parent)
    : CDialog(kSaveTemplate, parent, RegisterTemplate(ProgressDialogSetup{kSaveTemplate, "保存数据", kSaveProgress})),
      m_title(title),
      m_step(std::move(step)),
      m_progress(std::move(progress))
{}

BOOL CSaveProcDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_title);
    auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(int(kSaveProgress)));
    bar->SetRange32(0, 100);
    bar->SetPos(0);
    SetTimer(kSaveTimer, 1);
    return TRUE;
}

void CSaveProcDlg::RunStep()
{
    // The exception is held back so that it does not travel through the dialog's message handling;
    // DoModal throws it again once the window is gone.
    try {
        m_finished = !m_step();
    } catch (...) {
        m_failure = std::current_exception();
        m_finished = true;
    }
}

void CSaveProcDlg::OnTimer(UINT_PTR id)
{
    if (id != kSaveTimer) return CDialog::OnTimer(id);
    // A timer message that arrives after the last step must not run the step function again.
    if (m_finished) return;
    RunStep();
    auto* bar = static_cast<CProgressCtrl*>(GetDlgItem(int(kSaveProgress)));
    if (!m_finished) {
        bar->SetPos(std::clamp(m_progress ? m_progress() : 0, 0, 100));
        return;
    }
    bar->SetPos(100);
    KillTimer(kSaveTimer);
    EndDialog(m_failure ? IDABORT : IDOK);
}

INT_PTR CSaveProcDlg::DoModal()
{
    CDialog::DoModal();
    // Steps left over when the window closed early, or never opened, run here without a progress
    // display. A failure sets m_finished too, so the loop ends on errors as well.
    while (!m_finished)
        RunStep();
    if (m_failure) std::rethrow_exception(m_failure);
    return IDOK;
}

void RunAutoAdjustDialog(UINT templateId, UINT progressId, std::function<bool()> sweep)
{
    // The bar shows elapsed time, not measured progress: 34 ticks, about 2.7 s, fill it, and it
    // then stays at 100 until the sweep returns. The abort function is empty, so if the dialog
    // ends early the join waits for the whole sweep. The counter is declared before the dialog
    // because the callback refers to it.
    int shown = 0;
    CWorkProgressDlg dialog(
        ProgressDialogSetup{templateId, "自动调整门限电压...", progressId, 0, 667, 80}, std::move(sweep),
        [&shown] { return shown = std::min(shown + 3, 100); }, [] {});
    dialog.DoModal();
}

}  // namespace gen2
