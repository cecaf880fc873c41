#pragma once
// The read-out progress dialog of both drivers: a small modal dialog that runs the read-out in a
// worker thread, shows its progress from a timer, and offers Cancel. Cancel asks the work to stop
// after its current piece; the worker is always joined, never terminated. The dialog ends by
// itself when the work is done: IDOK, or IDCANCEL after Cancel or when the work failed. Should it
// end otherwise while the work runs, the work is stopped too and has not succeeded (StoppedEarly).
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "platform/ui/CDialog.h"

namespace gen2 {

struct ProgressDialogSetup {
    UINT templateId = 0;
    const char* caption = "";
    UINT progressId = 4000;
    UINT cancelId = 0;
    UINT timerId = 0;
    UINT periodMs = 100;
};

class CWorkProgressDlg : public CDialog {
public:
    using Work = std::function<bool()>;     // true when it succeeded
    using Progress = std::function<int()>;  // percent, read from the UI thread
    using Abort = std::function<void()>;    // asks the work to stop early

    CWorkProgressDlg(const ProgressDialogSetup& setup, Work work, Progress progress, Abort abort,
                     CWnd* parent = nullptr);
    ~CWorkProgressDlg() override;

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

    bool Finished() const { return m_finished; }
    bool Cancelled() const { return m_cancelled; }
    bool Succeeded() const { return m_succeeded && !m_stoppedEarly; }
    // The dialog ended without the user's Cancel before its work had ended.
    bool StoppedEarly() const { return m_stoppedEarly; }

private:
    void Finish();

    ProgressDialogSetup m_setup;
    Work m_work;
    Progress m_progress;
    Abort m_abort;
    std::thread m_worker;
    std::atomic<bool> m_workDone{false};
    std::atomic<bool> m_succeeded{false};
    bool m_cancelled = false;
    bool m_stoppedEarly = false;
    bool m_finished = false;
    int m_highest = 0;
};

// The chunked save or load of a sample store: one step at every tick of a 1 ms timer on the UI
// thread, the bar showing the step's progress, until the steps report no more work. It has no
// Cancel, since half a save or load would leave a damaged document or store; when the dialog is
// closed anyway, DoModal finishes the steps itself. What a step throws (an archive error) ends
// the dialog and is thrown again from DoModal, as a save or load in one piece would throw it.
class CSaveProcDlg : public CDialog {
public:
    using Step = std::function<bool()>;     // true while work remains
    using Progress = std::function<int()>;  // percent

    CSaveProcDlg(const char* title, Step step, Progress progress, CWnd* parent = nullptr);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnCancel() override {}

    bool Finished() const { return m_finished; }

private:
    void RunStep();

    const char* m_title;
    Step m_step;
    Progress m_progress;
    bool m_finished = false;
    std::exception_ptr m_failure;
};

// The threshold auto-adjust of either driver behind its progress dialog (template 4007 in the
// QXK8322A, 102 in the QX8351): the bar moves 3 % every 80 ms until the sweep has ended.
void RunAutoAdjustDialog(UINT templateId, UINT progressId, std::function<bool()> sweep);

}  // namespace gen2
