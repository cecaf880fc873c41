#pragma once
// CMonowireSetupDlg: the 1-Wire plug-in's settings dialog (data line, decoded row, data width,
// display format, ROM commands, bit order, speed with its custom timing set, CSV file). It edits
// the record it is given; the plug-in hands it a copy and keeps it on OK.
//
// Other plug-ins that show the same dialog link monowire_core, include this header, call
// RegisterTemplates with their own module once, and construct it like the 1-Wire plug-in does.
#include "ILogicPlug.h"
#include "MonowireSettings.h"
#include "OneBusSetupDlg.h"

class CMonowireSetupDlg : public COneBusSetupDlg {
public:
    CMonowireSetupDlg(const PlugCaptureInfo* info, CMonowireSettings* settings, int language, UINT templateId,
                      CWnd* parent);
    // The templates of both languages (4000 Chinese, 4001 English) and the custom timing dialog's.
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void OnSpeedChange();
    void OnSetupCustom();
    void OnBrowse();
    void EnableControls();

    CMonowireSettings* m_settings;
    CMyComboBox m_dataWidth, m_speed;
    CMyStrEdit m_name, m_csvPath;
    CMyButton m_romCommands, m_setupCustom;
};
