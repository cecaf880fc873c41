#pragma once
// CNECSetupDlg: the NEC plug-in's settings dialog: the one-channel data bus, the carriers and their
// tolerance, how levels are read, the pulse-type table in a grid (CNECTypeReport) with its ".nec"
// import and export, and the two output rows. It edits the record it is given (the plug-in hands
// it a copy); on OK the record takes the capture's rate and the table's text at that rate.
#include "NECSettings.h"
#include "framework/PlugControls.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/ReportControl.h"

// The grid of pulse types: a row of eight cells per type (name, the logic-1 bounds, the logic-0
// bounds as time texts, the colour), then the New Type row.
class CNECTypeReport : public CReportControl {
public:
    static constexpr int kColumns = 8;
    void AddColumns(CNECSettings* settings, double sampleRate, int language);
    void FillRows();
    // A committed edit of a cell into the table.
    void ReadRows(int row, int column);
    // A new type (all bounds 0, no name, green) at the end; the focus on its row.
    void AddNewType();
    // The focused type removed; the focus on the row above.
    void DeleteFocusedType();
    bool IsNewTypeRow(int row) const;

private:
    CString CellText(int row, int column) const;
    // A committed bound of the type, or a box saying why it is not kept.
    void ReadBounds(int row, int column);
    CNECSettings* m_settings = nullptr;
    double m_rate = 0;
    int m_language = 0;
};

class CNECSetupDlg : public CDialog {
public:
    CNECSetupDlg(const PlugCaptureInfo* info, CNECSettings* settings, int language, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);

    CNECTypeReport& Types() { return m_types; }
    // The rate the grid shows bounds at: the capture's, else the record's.
    double GridRate() const { return m_rate; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;

private:
    // Shows the level choice that fits the carriers (rewriting a carrier text that is no frequency
    // to "0") and the controls of the rows that are on.
    void ShowControls();
    void ApplyCarrierRule();
    void Import();
    void Export();

    const PlugCaptureInfo* m_info;
    CNECSettings* m_settings;
    int m_language;
    double m_rate;
    int m_finalAfter = 0;  // 0: before the data bus, 1: after it
    int m_interAfter = 0;
    bool m_exchanging = false;  // the carrier texts are being written back
    CNECTypeReport m_types;
    CMyComboBox m_bus, m_finalPosition;
};
