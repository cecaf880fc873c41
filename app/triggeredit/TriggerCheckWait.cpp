/*
 * Runs a check on a worker thread while the calling thread waits without taking input, and shows a
 * box with a moving bar once the check has lasted kTriggerCheckBoxAfterMs. The worker leaves
 * either an answer or an exception, and the caller receives whichever it was after the thread has
 * been joined.
 */
#include "triggeredit/TriggerCheckWait.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"

void RegisterTriggerCheckDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate box;
        box.caption = "检查触发";
        box.width = 360;
        box.height = 84;
        box.controls = {
            {IDC_TRIGGER_CHECKING_TEXT,
             vyn::ui::ControlKind::Static,
             "触发编译器正在检查触发，请稍候……",
             0,
             {12, 12, 348, 40}},
            {IDC_TRIGGER_CHECKING_BAR, vyn::ui::ControlKind::Progress, "", 0, {12, 48, 348, 68}},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_TRIGGER_CHECKING, box);
    });
}

namespace {

CWnd* g_shownBox = nullptr;

// The box: a moving bar, since how long the compiler takes is not known, and nothing to press,
// since a check that runs cannot be stopped; it goes when the check ends.
class CTriggerCheckingDlg : public CDialog {
public:
    ~CTriggerCheckingDlg() override
    {
        if (g_shownBox == this) g_shownBox = nullptr;
    }
    void Show(CWnd* owner)
    {
        RegisterTriggerCheckDialog();
        // If creation fails the box has no handle, so the check continues without it and the wait
        // condition may try again.
        if (!Create(IDD_TRIGGER_CHECKING, owner, AfxGetInstanceHandle())) return;
        m_bar.SubclassDlgItem(IDC_TRIGGER_CHECKING_BAR, this);
        m_bar.SetRange32(0, 0);
        CenterWindow(owner);
        ShowWindow(SW_SHOW);
        g_shownBox = this;
    }

protected:
    void OnCancel() override {}  // Escape or the window's close: the check goes on

private:
    CProgressCtrl m_bar;
};

}  // namespace

CWnd* ShownTriggerCheckBox() { return g_shownBox; }

CString CheckTriggerShowingWait(CWnd* owner, const std::function<CString()>& check)
{
    std::atomic<bool> done{false};
    CString answer;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            answer = check();
        } catch (...) {
            // An exception that left the thread's function would end the program, so it is carried
            // over to the caller.
            failure = std::current_exception();
        }
        done = true;
    });
    CTriggerCheckingDlg box;
    const auto showAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTriggerCheckBoxAfterMs);
    vyn::ui::WaitTakingNoInput([&] {
        if (!done && !box.GetSafeHwnd() && std::chrono::steady_clock::now() >= showAt) box.Show(owner);
        return done.load();
    });
    // The worker writes to locals of this function, so it must have ended before they are read or
    // destroyed. The box goes before the rethrow, so it closes on both ways out.
    worker.join();
    if (box.GetSafeHwnd()) box.DestroyWindow();
    if (failure) std::rethrow_exception(failure);
    return answer;
}
