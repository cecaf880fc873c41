#pragma once
// The I2C plug-in's dialogs on the older framework: the settings dialog CIICSetupDialog (buses,
// result row, display format, colours, classification), which keeps the settings record and hands
// the analyzer its declarations on OK, and the trigger page CTrigerDlg with its builder.
#include "IICAnalyzer.h"
#include "IICIds.h"
#include "IICTrigger.h"
#include "framework-old/HexEdit.h"
#include "framework-old/OldPlug.h"
#include "framework/PlugControls.h"

// The settings record of the section (the analyzer's part follows it).
struct IICSetupRecord {
    int coloursValid = 0;
    int dataColour = 0x00FF00;
    int startColour = 0x00FFFF;
    int responseColour = 0x0000FF;
    int stopColour = 0xFFFFFF;
    int markCount = 0;
    int rowCount = 0;
    int byAddress = 0;
    int byDirection = 0;
    int sclIndex = 0;
    int sdaIndex = 0;
    CString name = "Data";
    int format = kIicOldCharacter;
    int location = 1;  // 0 above the SDA bus, 1 below it
};

class CIICSetupDialog : public COldAnalyzerDlg {
public:
    explicit CIICSetupDialog(CIICAnalyzer& analyzer);
    static void RegisterTemplates(HINSTANCE module);

    void SerializeSettings(CArchive& ar, int version) override;
    void ShareTriggerChannels(COldTriggerDlg& trigger) override;
    // The SCL and SDA channels 0-31 once the buses resolve; both 0 otherwise, or when a bus holds
    // a channel above 31.
    void GetLineMasks(DWORD* scl, DWORD* sda);
    const IICSetupRecord& Record() const { return m_record; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void FillLocations();

    CIICAnalyzer& m_analyzer;
    IICSetupRecord m_record;  // what OK confirmed (and the document holds)
    IICSetupRecord m_edit;    // what the controls show
    CMyComboBox m_scl, m_sda, m_location;
    CMyStrEdit m_name;
    CMyColorButton m_data, m_start, m_response, m_stop;
    CMyButton m_decimal, m_hex, m_ascii;
};

// The builder of the I2C trigger: START, STOP or an 8-bit address form with direction and
// acknowledge, as records or program text (the two-wire trigger's builders).
class CIICTriggerBuilder : public CTriggerBuilder {
public:
    // The page's choice, its lines and the language its refusals are said in.
    void SetTriggerSettings(const IICTriggerSetup& setup, const IICTriggerMasks& masks, int language);
    // The records; 0, with the reason as the refusal, when they cannot be built.
    int BuildTriggerRecords(BYTE* table) override;
    // The program into the host's buffer; 0 with an empty text and the reason as the refusal when
    // it cannot be built.
    int BuildTriggerProgram(char* buffer) override;

private:
    IICTriggerSetup m_setup;
    IICTriggerMasks m_masks;
    int m_language = kPlugLanguageChinese;
};

// The trigger page. Its address edit keeps the text as typed (its 8-bit form); a text that is no
// 8-bit address is refused at OK with the reason, as on the other two-wire pages.
class CTrigerDlg : public COldTriggerDlg, public IHexEditOwner {
public:
    CTrigerDlg();
    static void RegisterTemplates(HINSTANCE module);

    void SetLineMasks(DWORD scl, DWORD sda);
    CTriggerBuilder& Builder() override { return m_builder; }
    BOOL SaveToBuilder() override;
    void SerializeTrigger(CArchive& ar) override;
    const IICTriggerSetup& Setup() const { return m_setup; }
    void ShowHexEditHint(const CString& text) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowKind(int kind);

    IICTriggerSetup m_setup;  // kind, direction, acknowledge and the address text
    IICTriggerMasks m_masks;
    CIICTriggerBuilder m_builder;
    CHexEdit m_addressEdit;
    CMyStatic m_hint;
    CStatic m_picture;
    CBitmap m_bitmap;
};

using CIICPlug = COldPlug<CIICAnalyzer, CIICSetupDialog, CTrigerDlg>;
