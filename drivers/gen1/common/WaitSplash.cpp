/*
 * Shows calibration progress in a small popup. Open creates the window, OnInitDialog fills in the
 * text and bar, and Open then builds the channel that a worker posts percentages through. Each
 * post arrives as WM_SPLASH_PROGRESS in OnWndMsg, which moves the bar on the window's side.
 */
#include "WaitSplash.h"

#include "Calibration.h"
#include "SetupDialog.h"
#include "platform/core/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Services.h"

namespace gen1 {

namespace {

vyn::ui::DialogTemplate SplashTemplate(const char* caption)
{
    using vyn::ui::ControlKind;
    vyn::ui::DialogTemplate d;
    d.caption = caption;
    d.style = WS_POPUP | WS_CAPTION;
    d.controls = {{IDC_SPLASH_TEXT, ControlKind::Static, "", 0, {}},
                  {IDC_SPLASH_PROGRESS, ControlKind::Progress, "", 0, {}}};
    return d;
}

CProgressCtrl* BarOf(const CWnd& window)
{
    return dynamic_cast<CProgressCtrl*>(window.GetDlgItem(IDC_SPLASH_PROGRESS));
}

}  // namespace

void CWaitSplashDlg::RegisterTemplates(HINSTANCE module)
{
    vyn::ui::RegisterDialog(module, IDD_SPLASH_CHINESE, SplashTemplate("门限电压自动调节中..."), vyn::ui::kLangChinese);
    vyn::ui::RegisterDialog(module, IDD_SPLASH_ENGLISH, SplashTemplate("Threshold auto adjusting..."),
                            vyn::ui::kLangEnglish);
}

BOOL CWaitSplashDlg::Open(bool chinese, const char* text, CWnd* owner)
{
    // Stored before Create, because OnInitDialog reads it while the window is being made.
    m_text = text;
    if (!Create(chinese ? IDD_SPLASH_CHINESE : IDD_SPLASH_ENGLISH, owner)) {
        VYN_TRACE("gen1", "calibration: the progress window was not created");
        return FALSE;
    }
    // The channel needs the window handle, so it can only be made after Create succeeds; a failed
    // first Open leaves Progress() null.
    m_progress = std::make_shared<CWorkerProgress>(GetSafeHwnd(), WM_SPLASH_PROGRESS);
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CWaitSplashDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_SPLASH_TEXT, m_text);
    CenterWindow();
    if (CProgressCtrl* bar = BarOf(*this)) {
        bar->SetRange(1, 100);
        bar->SetStep(1);
        bar->SetPos(0);
    }
    return TRUE;
}

BOOL CWaitSplashDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_SPLASH_PROGRESS) return CDialog::OnWndMsg(message, wParam, lParam, result);
    if (CProgressCtrl* bar = BarOf(*this)) bar->SetPos(int(wParam));
    return TRUE;
}

int CWaitSplashDlg::Position() const
{
    const CProgressCtrl* bar = BarOf(*this);
    // -1 means there is no bar, which keeps that case apart from a bar standing at 0.
    return bar ? bar->GetPos() : -1;
}

void CWaitSplashDlg::OnDestroy()
{
    // Drops only the window's own reference; a worker that still holds the shared pointer keeps
    // the channel object alive.
    m_progress.reset();
    CDialog::OnDestroy();
}

}  // namespace gen1
