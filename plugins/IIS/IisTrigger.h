#pragma once
// The IIS plug-in's data-sequence trigger: its page (the values and the WS edge that starts the
// sequence) and the trigger program that waits for that edge, then checks SD at every falling SCK
// edge against the values' bits in turn.
#include <string>
#include <vector>

#include "IisSettings.h"
#include "framework/BitPattern.h"
#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"

namespace iis_ids {
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kTriggerData = 4000, kTriggerWsEdge = 4031;
}  // namespace iis_ids

class CIisTriggerDlg : public CTriggerFormPage {
public:
    CIisTriggerDlg(CIisSettings* settings, UINT templateId, CWnd* parent);
    BOOL SaveTriggerSettings() override;
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CIisSettings* m_settings;
    CMyStrEdit m_data;
    CMyComboBox m_wsEdge;
};

// The values of the data list, split at commas (a leading comma, or one after a backslash, is
// part of a value), up to the first that does not parse (into *unparsed, when given; else it is
// left empty); each is made as long as a sampled word: digits of 16 and 2 get don't-care bits in
// front, a number takes the sampling length.
std::vector<CBitPattern> ParseIisDataList(const CString& text, int samplingBits, CString* unparsed = nullptr);

// The SCK, WS and SD buses as one channel word each; false with the reason when a bus holds a
// channel above 31 or is not loaded.
struct IisTriggerBuses {
    const CBusReader* sck;
    const CBusReader* ws;
    const CBusReader* sd;
};
// The trigger program; FALSE (no text) with the reason when a bus cannot be named or the program
// would not fit the host's trigger text or table.
BOOL BuildIisTriggerProgram(const CIisSettings& settings, const IisTriggerBuses& buses, int language, CString* text,
                            CString* why);
