#pragma once
// The generic clocked-bus trigger: its page (the word and the data line) and the trigger program
// that follows the clock, checks the chosen line bit by bit at the sampling edges, skips the rest
// of a mismatched word, restarts on clock timeouts and chip-select changes, and triggers when all
// bits of one word match.
#include <string>

#include "ClocklineSettings.h"
#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/TriggerForm.h"

namespace clockline_ids {
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kMosiRadio = 4032, kMisoRadio = 4031, kDataEdit = 4004;
}  // namespace clockline_ids

class CClocklineTriggerDlg : public CTriggerFormPage {
public:
    CClocklineTriggerDlg(CClocklineSettings* settings, UINT templateId, CWnd* parent);
    // The typed word and the line into the settings; FALSE (nothing stored) for a text that is
    // not a number of the data width.
    BOOL SaveTriggerSettings() override;
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CClocklineSettings* m_settings;
    CMyButton m_mosi, m_miso;
    CMyNumEdit m_data;
};

struct ClocklineTriggerBuses {
    const CBusReader* clock;
    const CBusReader* chipSelect;
    const CBusReader* data1;
    const CBusReader* data2;
};

// The clock timeout in nanoseconds for the trigger: the timeout text read as a time or a
// frequency, or, when it does not read, the whole capture of the last analysis (`captureNs`,
// negative before one). False when neither is known.
bool ClocklineTimeoutNs(const CString& text, LONGLONG captureNs, LONGLONG* ns);

// The trigger program; FALSE (no text) with the reason when a bus cannot be named, the timeout is
// not known, or the program would not fit the host's trigger text or table.
BOOL BuildClocklineTriggerProgram(const CClocklineSettings& settings, const ClocklineTriggerBuses& buses,
                                  LONGLONG timeoutNs, int language, CString* text, CString* why);
