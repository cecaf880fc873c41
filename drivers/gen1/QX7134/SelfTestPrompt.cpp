#include "SelfTestPrompt.h"

#include "platform/core/Trace.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/WorkerProgress.h"

namespace qx7134 {

namespace {

constexpr UINT WM_SELF_TEST_PROGRESS = WM_APP + 0x71;

// Laid out by hand: the whole text on one line above a bar of a bar's height, Cancel below.
vyn::ui::DialogTemplate WindowTemplate(bool chinese)
{
    using vyn::ui::ControlKind;
    constexpr int kWidth = 380, kMargin = 14;
    vyn::ui::DialogTemplate d;
    d.caption = chinese ? "自检测试" : "Self-test";
    d.style = WS_POPUP | WS_CAPTION;
    d.width = kWidth;
    d.height = 118;
    d.controls = {
        {IDC_SELF_TEST_TEXT,
         ControlKind::Static,
         chinese ? "正在自检测试门限电压..." : "Testing the threshold comparators...",
         0,
         {kMargin, 12, kWidth - kMargin, 34}},
        {IDC_SELF_TEST_PROGRESS, ControlKind::Progress, "", 0, {kMargin, 40, kWidth - kMargin, 58}},
        {UINT(IDCANCEL),
         ControlKind::PushButton,
         chinese ? "取消" : "Cancel",
         0,
         {kWidth - kMargin - 90, 74, kWidth - kMargin, 102}},
    };
    return d;
}

bool HasUi() { return vyn::ui::HasApplication(); }

}  // namespace

// The progress window: the bar follows the test; Cancel asks the test to stop and waits for it.
class CSelfTestWindow : public CDialog {
public:
    explicit CSelfTestWindow(std::atomic<bool>& cancelled) : m_cancelled(cancelled) {}

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_SELF_TEST_PROGRESS))) {
            bar->SetRange32(0, 100);
            bar->SetPos(0);  // a bar from the start, not an empty box
        }
        CenterWindow();
        return TRUE;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message != WM_SELF_TEST_PROGRESS) return CDialog::OnWndMsg(message, wParam, lParam, result);
        if (auto* bar = dynamic_cast<CProgressCtrl*>(GetDlgItem(IDC_SELF_TEST_PROGRESS))) bar->SetPos(int(wParam));
        return TRUE;
    }
    // The window stays until the test has stopped; the button only asks.
    void OnCancel() override
    {
        m_cancelled = true;
        if (CWnd* button = GetDlgItem(IDCANCEL)) button->EnableWindow(FALSE);
    }

private:
    std::atomic<bool>& m_cancelled;
};

CUiSelfTestPrompt::CUiSelfTestPrompt(std::function<bool()> chinese) : m_chinese(std::move(chinese)) {}

CUiSelfTestPrompt::~CUiSelfTestPrompt() { Done(); }

CWnd* CUiSelfTestPrompt::Window() const { return m_window.get(); }

void CUiSelfTestPrompt::Notify(const char* text)
{
    VYN_TRACE(kTraceArea, "self-test: %s", text);
    if (HasUi()) AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

void CUiSelfTestPrompt::OpenWindow()
{
    vyn::ui::RunOnUiThread([this] {
        auto window = std::make_unique<CSelfTestWindow>(m_cancelled);
        if (!window->CreateIndirect(WindowTemplate(m_chinese && m_chinese()))) {
            VYN_TRACE(kTraceArea, "self-test: the progress window was not created");
            return;
        }
        window->ShowWindow(SW_SHOW);
        m_progress = std::make_unique<CWorkerProgress>(window->GetSafeHwnd(), WM_SELF_TEST_PROGRESS);
        m_window = std::move(window);
    });
}

void CUiSelfTestPrompt::Progress(int percent)
{
    if (!HasUi()) return;
    if (!m_opened) {
        m_opened = true;
        OpenWindow();
    }
    if (m_progress) m_progress->Post(percent);
}

// Ends the run: the window closes, and the next run starts uncancelled.
void CUiSelfTestPrompt::Done()
{
    m_opened = false;
    m_cancelled = false;
    if (!m_window) return;
    vyn::ui::RunOnUiThread([this] {
        m_progress.reset();  // nothing more reaches the window
        m_window->DestroyWindow();
        m_window.reset();
    });
}

}  // namespace qx7134
