#pragma once
// CPlugManagerDlg, dialog 181 "插件管理器": every installed plug-in with a box to use it, its name
// and version; the settings button configures the chosen plug-in, a click on a row describes it.
// OK takes the boxes over (a plug-in switched off keeps its settings in a temporary file). While it
// is open, settings the user confirms later in a plug-in's modeless settings window count as a
// confirmed ShowSetup.
#include <memory>

#include "IWavePane.h"
#include "platform/ui/CDialog.h"
#include "plughost/PlugHost.h"
#include "reportrows/ReportRows.h"

inline constexpr UINT IDD_PLUG_MANAGER = 181;
inline constexpr UINT IDC_PLUG_SETTINGS = 1033;
inline constexpr UINT IDC_PLUG_REPORT = 1037;
inline constexpr UINT IDC_PLUG_DESCRIPTION = 1013;
inline constexpr UINT ID_PLUG_MANAGER = 32880;  // the document's command
// The titles of the list's columns: whether used, name, version.
inline constexpr UINT IDS_PLUG_COLUMN_USED = 62151;
inline constexpr UINT IDS_PLUG_COLUMN_NAME = 62152;
inline constexpr UINT IDS_PLUG_COLUMN_VERSION = 62153;

class CPlugManagerDlg : public CDialog {
public:
    CPlugManagerDlg(CPlugHost& host, const PlugCaptureInfo& info, BOOL hideSettings, CWnd* parent = nullptr);
    ~CPlugManagerDlg() override;
    CReportControl& Report() { return m_report; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnSettings();
    // The plug-in of `row` has confirmed settings: its box is checked and it counts as configured.
    void TakeConfirmedSettings(int row);
    void ListenForLaterConfirmations(bool listen);
    void ShowDescription();
    void FitNameColumn();
    void GrowWidth(int extra);
    CPlugRecord* RecordOf(int row) const;

    CPlugHost& m_host;
    const PlugCaptureInfo& m_info;
    BOOL m_hideSettings;
    CReportControl m_report;
    CString m_descriptionLabel;  // the label before a plug-in's description, in the language in force
};

// The document's plug-in manager command: OK puts the chosen plug-ins' rows into the display,
// Cancel drops what is not in use.
void RunPlugManager(CPlugHost& host, const BusArray& buses, ISampleSource& source, float sampleRate, IWavePane& pane,
                    CWnd* parent = nullptr);

void RegisterPlugManagerDialog();
