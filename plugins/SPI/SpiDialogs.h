#pragma once
// The SPI plug-in's settings dialog (modal, works on the settings record directly) and trigger
// page (the word to trigger on, the line, the frame).
#include "SpiSettings.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"

class CSpiSetupDlg : public CDialog {
public:
    CSpiSetupDlg(const PlugCaptureInfo* info, CSpiSettings* settings, int language, UINT templateId, CWnd* parent);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void FillBusLists();
    void FillPositions(CComboBox& positions, int busIndex, int choice);
    void EnableRows();
    void OnBrowse();
    bool HasBus(int index) const;

    const PlugCaptureInfo* m_info;
    CSpiSettings* m_settings;
    int m_language;
    int m_mosiAfter = 0;  // row position choices: 0 before the data bus, 1 after it
    int m_misoAfter = 0;
    CMyComboBox m_chipSelect, m_clock, m_mode, m_frameLength, m_mosiBus, m_misoBus, m_mosiPosition, m_misoPosition;
    CMyStrEdit m_mosiName, m_misoName, m_csvPath;
    CMyColorButton m_mosiColour, m_misoColour;
};

class CSpiTriggerDlg : public CPlugTriggerDlg {
public:
    CSpiTriggerDlg(CSpiSettings* settings, UINT templateId, CWnd* parent);
    // The typed word, the line and the frame number into the settings; FALSE (nothing stored)
    // for a text that is not a number of the frame length.
    BOOL SaveTriggerSettings() override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSpiSettings* m_settings;
    CMyButton m_mosi, m_miso, m_frameTrigger;
    CMyStatic m_label;
    CMyNumEdit m_frameNumber;
};
