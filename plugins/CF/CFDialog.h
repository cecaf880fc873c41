#pragma once
// The CF plug-in's settings dialog on the older framework: the address and data buses with their
// result rows, the IORD and IOWR strobes, what is shown and the colours. OK declares the
// analyzer's rows and colours and hands it the settings; the document keeps the dialog's fields
// and then the analyzer's section.
#include "CFAnalyzer.h"
#include "framework-old/OldPlug.h"
#include "framework/PlugControls.h"

namespace cf_ids {
constexpr UINT kAddressBus = 4001, kDataBus = 4002, kAddressName = 4003, kDataName = 4004;
constexpr UINT kAddressLocation = 4005, kDataLocation = 4006, kAddressColour = 4007, kDataColour = 4008;
constexpr UINT kRegisterDecode = 4009, kShowAddress = 4010, kCommandDecode = 4011, kShowData = 4012;
constexpr UINT kIord = 4013, kIowr = 4014, kTiming = 4015;
constexpr UINT kCommandColour = 4016, kRegisterColour = 4017, kTimingColour = 4018, kDataValueColour = 4019;
constexpr UINT kHelp = 4000;
}  // namespace cf_ids

inline constexpr UINT kCfSetupChinese = 4000, kCfSetupEnglish = 4001;

// The dialog's fields as the document keeps them.
struct CfSetup {
    int addressColour = 0x008000;
    int dataColour = 0x00FFFF;
    int commandColour = 0x8000FF;
    int dataValueColour = 0xFFFF00;
    int timingColour = 0x9999FF;
    int registerColour = 0xD0D0D0;
    int iordSelection = 0;
    int iowrSelection = 0;
    int addressSelection = 0;
    CString addressName = "Addr";
    int timing = 1;
    int registerDecode = 1;
    int showAddressValues = 1;
    int commandDecode = 1;
    int showDataValues = 1;
    int dataSelection = 0;
    CString dataName = "Data";
    int markCount = 0;
    int rowCount = 0;
    int addressLocation = 1;  // 0 before the bus, 1 after it
    int dataLocation = 1;
};

class CCFDialog : public COldAnalyzerDlg {
public:
    explicit CCFDialog(CCFAnalyzer& analyzer);
    static void RegisterTemplates(HINSTANCE module);

    CfSetup setup;
    // Signal indexes of the host buses of two or more channels, and of those of fewer.
    std::vector<int> busList, strobeList;

    void SerializeSettings(CArchive& ar, int version) override;
    // Why OK cannot take the dialog's values (empty when it can).
    CString Refusal() const;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void FillSignalCombos();
    void FillLocation(CComboBox& location, int busSelection, int stored);
    void DeclareRow(int busSelection, const CString& name, int location, int colour);

    CCFAnalyzer& m_analyzer;
    CMyComboBox m_addressBus, m_dataBus, m_addressLocation, m_dataLocation, m_iord, m_iowr;
    CMyStrEdit m_addressName, m_dataName;
    CMyColorButton m_addressColour, m_dataColour, m_commandColour, m_registerColour, m_timingColour, m_dataValueColour;
};

using CCFPlug = COldPlug<CCFAnalyzer, CCFDialog>;
inline constexpr FacadeBuild kCfFacadeBuild{
    kCfSetupChinese, kCfSetupEnglish, 0, 0, "3.05", "CF", FacadeBuild::kSettingsAlways, 1};
