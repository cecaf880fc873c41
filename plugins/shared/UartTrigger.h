#pragma once
// The UART trigger of the two-line serial plug-ins (HART, OpenTherm), on one of the two lines: the
// start bit of any character, or one character of a given value. Two forms: a trigger-language
// program for the analyzers that compile it, and the table of trigger records for those that take
// records. One page (4002 Chinese, 4003 English) chooses the line, the kind, the value and the
// timing precision; each plug-in binds it to the fields of its own settings record.
#include <string>
#include <vector>

#include "framework/BusReader.h"
#include "framework/PlugControls.h"
#include "framework/PlugDialogs.h"
#include "framework/SetupForm.h"
#include "framework/TriggerForm.h"

namespace uart_trigger_ids {
constexpr UINT kStartBit = 1042, kData = 1043, kText = 1044, kTextCaption = 1045;
constexpr UINT kRxd = 1046, kTxd = 1047, kPrecision = 1048, kPrecisionCaption = 1049;
constexpr UINT kPicture = 1050, kEcho = 1051, kReason = 1052;
// The pictures of the two kinds: a data character (253 x 99) and a start bit (218 x 94).
constexpr UINT kDataBitmap = 2002, kStartBitBitmap = 2003;
}  // namespace uart_trigger_ids

// The character's parity bit (the trigger's parity index); which line; which kind.
enum UartTriggerParity { kUartParityNone = 0, kUartParityEven, kUartParityOdd, kUartParityMark, kUartParitySpace };
enum UartTriggerLine { kUartTriggerNoLine = -1, kUartTriggerRxd = 0, kUartTriggerTxd = 1 };
enum UartTriggerKind { kUartTriggerStartBit = 0, kUartTriggerData = 1 };
inline constexpr int kUartPrecisionChoices = 6;  // 70 % to 95 % of a bit time

// What a UART trigger is built from.
struct UartTriggerSetup {
    DWORD mask = 0;  // the line's channels 0..31
    int baudRate = 0;
    int dataBits = 8;
    int stopBits = 1;
    int parity = kUartParityNone;
    bool invert = false;
    int kind = kUartTriggerStartBit;
    unsigned value = 0;
    double ratio = 0.8;  // of a bit time, the timing tolerance
};

// The fields of a plug-in's settings record that the trigger reads and the page writes.
struct UartTriggerFields {
    int* line;
    int* kind;
    CString* text;
    int* precision;   // k: 70 + 5k percent of a bit time
    unsigned* value;  // the last value that parsed; not archived
    double* ratio;    // from the precision when a trigger is built; not archived
    const int* rxdUsed;
    const int* txdUsed;
    const int* baudRate;
    const int* dataBits;
    const int* stopBits;
    const int* parity;  // as UartTriggerParity
    const int* invert;
};

// The typed data value: "0x" and hex digits, or decimal digits (empty: 0), below 2^dataBits.
// kKeep for "0x" alone (the value stays); kRefused with the reason otherwise.
enum class UartValueText { kValue, kKeep, kRefused };
UartValueText ParseUartTriggerValue(const CString& text, int dataBits, int language, unsigned* value, CString* why);

// The program text; false with the reason when the setup cannot be triggered on.
bool BuildUartTriggerProgram(const UartTriggerSetup& setup, int language, std::string* program, CString* why);
// The records into table (room for kPlugMaxTriggerSteps); their count, 0 with the reason.
int BuildUartTriggerRecords(const UartTriggerSetup& setup, int language, BYTE* table, CString* why);
// The setup from the fields and the chosen line's reader (as the last analysis loaded it); the
// parsed value and the ratio go back into the fields. False with the reason: no line chosen, a
// line with a channel above 31, a data text that does not parse or fit.
bool ReadUartTrigger(const UartTriggerFields& fields, const CBusReader& rxd, const CBusReader& txd, int language,
                     UartTriggerSetup* setup, CString* why);

// A line's output row in the two-line serial plug-ins' settings dialogs: its use check, bus,
// name, place and colour under the titles these dialogs give them. ids and fields as OutputRow's.
SetupRow UartLineRow(std::vector<UINT> ids, std::vector<const char*> fields);

class CUartTriggerDlg : public CTriggerFormPage {
public:
    CUartTriggerDlg(const UartTriggerFields& fields, UINT templateId, CWnd* parent);
    // The line, kind, text and precision into the settings.
    BOOL SaveTriggerSettings() override;
    // Why the last build made no trigger (empty when it made one), shown on the page and kept.
    void ShowReason(const CString& reason);
    const CString& Reason() const { return m_reason; }
    // title: the caption of the frame around the page ("OpenTherm触发设置" ...).
    static void RegisterTemplates(HINSTANCE module, LanguageText title);

    // The trigger text and records of the bound fields, the page told why when none is built.
    BOOL BuildProgram(const CBusReader& rxd, const CBusReader& txd, const char* owner, CString* text);
    int BuildRecords(const CBusReader& rxd, const CBusReader& txd, const char* owner, BYTE* table);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowMode(bool data);

    UartTriggerFields m_fields;
    CString m_reason;
    CMyButton m_rxd, m_txd, m_startBit, m_data;
    CMyStatic m_echo;
    CStatic m_picture;
    CBitmap m_dataPicture, m_startBitPicture;
};
