/*
 * Runs an export inside a modal dialog, on the UI thread. Initialisation arms a timer, whose first
 * tick runs the whole export and then closes the dialog. The writers call back into Step, which
 * moves the bar, lets pending input through and returns m_running, so a Cancel handled there stops
 * them.
 */
#include "export/ProgressDlg.h"

#include <mutex>

#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"

namespace {
constexpr int kProgressSteps = 200;
constexpr UINT_PTR kStartTimer = 0;
}  // namespace

void RegisterProgressDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate t;
        t.caption = "完成进度";
        t.width = 383;  // 255 x 42 dialog units
        t.height = 68;
        t.controls = {
            {IDC_EXPORT_PROGRESS, vyn::ui::ControlKind::Progress, ""},
            {static_cast<UINT>(IDCANCEL), vyn::ui::ControlKind::PushButton, "取消(&C)"},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_EXPORT_PROGRESS, t);
    });
}

CProgressDlg::CProgressDlg(const ExportCapture& capture, const ExportSettings& settings, CWnd* parent)
    : CDialog(IDD_EXPORT_PROGRESS, parent, AfxGetInstanceHandle()),
      m_capture(capture),
      m_settings(settings)
{
    RegisterProgressDialog();
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_bar.SubclassDlgItem(IDC_EXPORT_PROGRESS, this);
    m_bar.SetRange32(0, kProgressSteps);
    m_shownStep = 0;
    m_running = true;
    // The export starts from the message loop, after this method has returned, rather than during
    // initialisation.
    SetTimer(kStartTimer, 0);
    return TRUE;
}

void CProgressDlg::OnTimer(UINT_PTR id)
{
    if (id != kStartTimer) return;
    // Stopped before the export, because Step processes events and another tick would enter
    // RunExport again.
    KillTimer(kStartTimer);
    RunExport();
    // IDOK needs both no failure and no Cancel; a cancelled export ends with IDCANCEL although no
    // error was stored.
    EndDialog(m_failure.IsEmpty() && m_running ? IDOK : IDCANCEL);
}

void CProgressDlg::OnCancel()
{
    m_running = false;  // the writer stops at its next step; the dialog closes when it returns
    if (!m_exporting) CDialog::OnCancel();
}

// Position 50 of 400 gives step 25 of 200; an end of zero or less leaves the bar where it stands.
bool CProgressDlg::Step(LONGLONG position, LONGLONG end)
{
    // A step can come at every line of the export: the bar moves only when its step changes, and
    // the user's input is taken once a frame.
    const int shown = end > 0
                          ? static_cast<int>(std::clamp<LONGLONG>(position * kProgressSteps / end, 0, kProgressSteps))
                          : m_shownStep;
    if (shown != m_shownStep) {
        m_shownStep = shown;
        m_bar.SetPos(shown);
    }
    vyn::ui::ProcessPendingEventsEachFrame();
    return m_running;
}

void CProgressDlg::RunExport()
{
    const auto [start, end] = GetExportRange(m_settings);
    m_exporting = true;
    try {
        // The range is copied by init-captures because a lambda cannot capture structured bindings
        // directly before C++20.
        vyn::ui::WriteFileReplacing(m_settings.FilePath, [&, start = start, end = end](CFile& file) {
            if (m_settings.IsCsv)
                ExportCsv(m_capture, start, end, m_settings.CsvFormat, file, this);
            else
                ExportBinary(m_capture, start, end, file, this);
        });
    } catch (const CException& e) {
        m_failure = e.what();
        VYN_TRACE("export", "export to %s failed: %s", m_settings.FilePath.GetString(), e.what());
        AfxMessageBox(m_failure, MB_OK | MB_ICONEXCLAMATION);
    }
    // Reached after success, cancel or a caught CException.
    m_exporting = false;
}
