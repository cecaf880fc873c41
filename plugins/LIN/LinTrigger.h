#pragma once
// The LIN trigger: its page (break, sync field or an identifier field) and the trigger-language
// program that waits for the break, then checks every run of the chosen fields against a window of
// whole bit times derived from the bit rate.
#include <string>
#include <vector>

#include "LinSettings.h"
#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"

namespace lin_ids {
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kTriggerBreak = 4022, kTriggerSync = 4023, kTriggerId = 4024, kTriggerIdText = 4000;
constexpr UINT kTriggerReason = 4030;  // why no program was built
}  // namespace lin_ids

class CLinTriggerDlg : public CTriggerFormPage {
public:
    CLinTriggerDlg(CLinSettings* settings, UINT templateId, CWnd* parent);
    // The identifier text and the chosen trigger point into the settings.
    BOOL SaveTriggerSettings() override;
    // Shows why the last request built no program (empty: it did).
    void ShowReason(const CString& reason);
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void EnableIdText(bool focus);

    CLinSettings* m_settings;
    CMyStrEdit m_idText;
};

// The protected identifier: the identifier with its two parity bits in bits 6 and 7.
int LinProtectedId(int id);
// The byte's eight bits, first sent first (least significant), then the stop bit when it fits.
std::vector<int> PushByteBits(int byte);

// The trigger program for the settings' trigger point on the line (TriggerKind outside 0..2 is
// stored back as 0). false with the reason (in the language given) when the bit rate is not
// positive, the identifier text does not parse, or the line holds a channel above 31.
bool BuildLinTriggerProgram(CLinSettings& settings, const CBusReader& line, int language, std::string* program,
                            CString* why);
