#pragma once
// The UART trigger of the HART plug-in, on one of its two lines: the start bit of any character,
// or one character of a given value. Two forms: a trigger-language program for the analyzers that
// compile it, and the table of trigger records for those that take records. The page (4002
// Chinese, 4003 English) chooses the line, the kind, the value and the timing precision.
#include <string>

#include "HartSettings.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"

namespace hart_ids {
constexpr UINT kTriggerStartBit = 1042, kTriggerData = 1043, kTriggerText = 1044, kTriggerTextCaption = 1045;
constexpr UINT kTriggerRxd = 1046, kTriggerTxd = 1047, kTriggerPrecision = 1048, kTriggerPrecisionCaption = 1049;
constexpr UINT kTriggerPicture = 1050, kTriggerEcho = 1051, kTriggerReason = 1052;
}  // namespace hart_ids

// What a UART trigger is built from.
struct UartTriggerSetup {
    DWORD mask = 0;  // the line's channels 0..31
    int baudRate = 0;
    int dataBits = 8;
    int stopBits = 1;
    int parity = kHartParityNone;
    bool invert = false;
    int kind = kHartTriggerStartBit;
    unsigned value = 0;
    double ratio = 0.8;  // of a bit time, the timing tolerance
};

// The typed data value: "0x" and hex digits, or decimal digits (empty: 0), below 2^dataBits.
// kKeep for "0x" alone (the value stays); kRefused with the reason otherwise.
enum class UartValueText { kValue, kKeep, kRefused };
UartValueText ParseUartTriggerValue(const CString& text, int dataBits, int language, unsigned* value, CString* why);

// The program text; false with the reason when the setup cannot be triggered on.
bool BuildUartTriggerProgram(const UartTriggerSetup& setup, int language, std::string* program, CString* why);
// The records into table (room for kPlugMaxTriggerSteps); their count, 0 with the reason.
int BuildUartTriggerRecords(const UartTriggerSetup& setup, int language, BYTE* table, CString* why);

class CHartTriggerDlg : public CPlugTriggerDlg {
public:
    CHartTriggerDlg(CHartSettings* settings, UINT templateId, CWnd* parent);
    // The line, kind, text and precision into the settings, and the value when the text is one.
    BOOL SaveTriggerSettings() override;
    void ShowReason(const CString& reason);
    static void RegisterTemplates(HINSTANCE module);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowMode(bool data);

    CHartSettings* m_settings;
    CMyButton m_rxd, m_txd, m_startBit, m_data;
    CMyStatic m_echo;
};
