#pragma once
// CProgressDlg, dialog 206 "完成进度": writes the export chosen in the save dialog while showing
// how far it got; Cancel stops it at the next sample or line, leaving a valid prefix of the export.
// The file is replaced only once the export has been written whole or cancelled: a write error is
// shown to the user and leaves any earlier file as it was.
#include "export/ExportWriters.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

inline constexpr UINT IDD_EXPORT_PROGRESS = 206;
inline constexpr UINT IDC_EXPORT_PROGRESS = 1075;

class CProgressDlg : public CDialog, private IExportProgress {
public:
    CProgressDlg(const ExportCapture& capture, const ExportSettings& settings, CWnd* parent = nullptr);

    // Why the last export failed (empty when it did not).
    const CString& Failure() const { return m_failure; }

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnCancel() override;

private:
    bool Step(LONGLONG position, LONGLONG end) override;
    void RunExport();

    ExportCapture m_capture;
    ExportSettings m_settings;
    CProgressCtrl m_bar;
    int m_shownStep = 0;  // where the bar stands, 0 to 200
    bool m_running = false;
    bool m_exporting = false;
    CString m_failure;
};

void RegisterProgressDialog();
