#pragma once
// CADSetupDlg: the A/D plug-in's settings dialog on the older framework, shown modeless. It lists
// the host buses of two or more channels, declares the analyzer's one output row on OK and keeps
// the dialog's part of the settings section.
#include "AdAnalyzer.h"
#include "framework-old/OldPlug.h"
#include "framework/PlugControls.h"

namespace ad_ids {
constexpr UINT kSetupChinese = 1000, kSetupEnglish = 1001;
constexpr UINT kBus = 1000, kName = 1004, kPosition = 1005, kColour = 1006, kHelp = 1007, kDataType = 1009;
}  // namespace ad_ids

// The dialog's part of the section (the analyzer's part follows it).
struct AdDialogRecord {
    int saved = 0;  // 1 once the user confirmed the dialog
    int busChoice = 0;
    int secondChoice = 0;
    int secondNumber = 0;
    int colour = 0x0000FFFF;
    CString rowName = "Analog";
    int positionChoice = 0;  // 0 before the chosen bus, 1 after it
    int dataType = kAdUnsigned;
};

class CADSetupDlg : public COldAnalyzerDlg {
public:
    explicit CADSetupDlg(CADAnalyzer& analyzer);
    static void RegisterTemplates(HINSTANCE module);

    void SerializeSettings(CArchive& ar, int version) override;
    BOOL LoadSettings(CArchive& ar, int version) override;
    const AdDialogRecord& Record() const { return m_record; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void FillBusList();
    void FillPositionList();
    // Declares the row for the chosen bus; FALSE (the analyzer untouched) with the reason told.
    BOOL ApplyToAnalyzer();

    CADAnalyzer& m_analyzer;
    AdDialogRecord m_record;
    std::vector<int> m_busMap;     // the analyzer signal behind each entry of the bus list
    std::vector<int> m_singleMap;  // the host signals of fewer than two channels
    CMyComboBox m_bus, m_position, m_dataType;
    CMyColorButton m_colour;
};

using CADPlug = COldPlug<CADAnalyzer, CADSetupDlg>;

// The facade's build: the settings dialog alone, a section of format version 2.
inline constexpr FacadeBuild kAdFacadeBuild{
    ad_ids::kSetupChinese, ad_ids::kSetupEnglish, 0, 0, "3.10", "AD", FacadeBuild::kFlaggedRecords, 2};
