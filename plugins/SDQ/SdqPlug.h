#pragma once
// CSDQPlug: the SDQ plug-in ("SDQ.plu"): the XML protocol engine with the SDQ packet description
// and timing set: reset and presence, the ID command and its ID data, the memory commands with
// their address, data, CRC and program pulses. A transaction is shown only when it is whole. It
// has no trigger and no export.
#include "OneBusSetupDlg.h"
#include "SdqSettings.h"
#include "XmlProtocolPlug.h"
#include "framework/PlugBaseRevisions.h"

class CSDQSetupDlg : public COneBusSetupDlg {
public:
    CSDQSetupDlg(const PlugCaptureInfo* info, CSDQSettings* settings, int language, UINT templateId, CWnd* parent);
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    CSDQSettings* m_settings;
    CMyStrEdit m_name;
};

class CSDQPlug : public CXmlProtocolPlug<CSDQSettings, CSDQSetupDlg, CUnusedTriggerDlg<CSDQSettings>,
                                         CNoTriggerPlugBase<CSDQSettings, CSDQSetupDlg>> {
public:
    CSDQPlug();
    static void RegisterResources(HINSTANCE module);

protected:
    CString DescriptionText() const override;
    CString TimingText() const override;
    XmlDecodeOptions DecodeOptions() const override { return {0, -1}; }  // bits by each field's LSB
};
