#pragma once
// The SSI plug-in's dialogs on the older framework: the settings dialog (the buses, the frame
// length, the DX and DR rows, the display format), which declares the analyzer's rows on OK and
// keeps the settings record, and the trigger page with its builder (the serial-word command or
// the chain of trigger records that waits for FS, then checks each bit at its CLK edge).
#include "SsiAnalyzer.h"
#include "SsiIds.h"
#include "framework-old/HexEdit.h"
#include "framework-old/OldPlug.h"
#include "framework/PlugControls.h"

inline constexpr UINT kSsiSetupChinese = 2012, kSsiSetupEnglish = 2014;
inline constexpr UINT kSsiTriggerChinese = 2008, kSsiTriggerEnglish = 2015;

enum SsiTriggerLine { kSsiNoLine = -1, kSsiTriggerDx = 0, kSsiTriggerDr = 1 };

// The builder of both trigger forms.
class CSsiTriggerBuilder : public CTriggerBuilder {
public:
    DWORD clock = 0, sync = 0, data = 0;
    int frameLength = 8;
    int value = 0;

    // "//PLUG/SPI/...;" without TFRAME; 0 (no text) for a frame length below 1. Frames are read
    // as at most 32 bits, as the analyzer reads them.
    int BuildTriggerProgram(char* buffer) override;
    // 3n + 3 records for n bits (n at most 32); 0 for a frame length below 1.
    int BuildTriggerRecords(BYTE* table) override;
    int RecordsBuilt() const { return m_recordsBuilt; }

private:
    bool LengthFits() const;
    int Bits() const;
    int m_recordsBuilt = 0;
};

class CSsiTriggerDlg : public COldTriggerDlg, public IHexEditOwner {
public:
    CSsiTriggerDlg();
    static void RegisterTemplates(HINSTANCE module);

    int triggerLine = kSsiTriggerDx;
    CString valueText;

    // Which lines are decoded (from the settings, before the page is shown).
    void SetDataLinesAvailable(int dx, int dr);
    // The channel words and the frame length from the settings, before the trigger is built.
    void SetChannels(DWORD clock, DWORD sync, DWORD dx, DWORD dr, int frameLength);
    CTriggerBuilder& Builder() override { return m_builder; }
    CSsiTriggerBuilder& SsiBuilder() { return m_builder; }
    BOOL SaveToBuilder() override;
    void SerializeTrigger(CArchive& ar) override;
    void ShowHexEditHint(const CString& text) override;
    // "0x5A", "0X5A" and "90" are the same value.
    static int ParseValue(CString text);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    // Why the page's value and the shared channels build no trigger, in the page's language;
    // empty when they do.
    CString TriggerRefusal() const;

    CSsiTriggerBuilder m_builder;
    CHexEdit m_value;
    CMyStatic m_hint;
    int m_dxAvailable = 1, m_drAvailable = 1;
    DWORD m_dxWord = 0, m_drWord = 0;
};

class CSsiSetupDlg : public COldAnalyzerDlg {
public:
    explicit CSsiSetupDlg(CSsiAnalyzer& analyzer);
    static void RegisterTemplates(HINSTANCE module);

    // The settings record, as the document keeps it.
    int settingsApplied = 0;
    int clockIndex = 0;
    int syncIndex = 0;
    int frameLength = 8;
    int dxUsed = 1;
    int dxIndex = 0;
    CString dxName = "In";
    int drUsed = 1;
    int drIndex = 0;
    CString drName = "Out";
    int displayFormat = kSsiHexadecimal;
    int dxColour = 0x00FF00;
    int drColour = 0x00FF00;
    int outputRows = 0;
    int dxLocation = 1;
    int drLocation = 1;

    void SerializeSettings(CArchive& ar, int version) override;
    void ShareTriggerChannels(COldTriggerDlg& trigger) override;
    void PrepareTriggerPage(COldTriggerDlg& trigger) override;
    // Why the dialog's values cannot be taken (empty when they can).
    CString Refusal() const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void EnableLines();
    void FillLocations();
    CSsiAnalyzer& m_analyzer;
    CMyComboBox m_clock, m_sync, m_frame, m_dxBus, m_drBus, m_dxLocation, m_drLocation;
    CMyStrEdit m_dxName, m_drName;
    CMyColorButton m_dxColour, m_drColour;
};

using CSsiPlug = COldPlug<CSsiAnalyzer, CSsiSetupDlg, CSsiTriggerDlg>;
inline constexpr FacadeBuild kSsiFacadeBuild{kSsiSetupChinese,   kSsiSetupEnglish, kSsiTriggerChinese,
                                             kSsiTriggerEnglish, "3.15",           "SSI"};
