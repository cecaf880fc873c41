#pragma once
// COpenThermSettings: the OpenTherm plug-in's settings record, kept in capture documents (format
// version 2; version 1 records lack the only-save-data flag), and the control ids of its settings
// dialog. Its settings are declared in OpenThermPlug.cpp.
#include "UartTrigger.h"
#include "framework/DeclaredSettings.h"

inline constexpr int kOpenThermSettingsVersion = 2;
inline constexpr int kOpenThermMaxDataBits = 64;  // what the trigger's character can hold

// The decoder's parity check by index: 0 even, 1 odd, 2 and above none.
enum OpenThermParity { kOpenThermEvenCheck = 0, kOpenThermOddCheck = 1, kOpenThermNoCheck = 2 };

// The parity bit the trigger's character carries for the parity index chosen in the dialog of the
// language given. The Chinese list is "Even", "Odd" (0, 1); the English one "None", "Even", "Odd",
// "Mark", "Space" (0 to 4), which is the trigger's own order. Each entry gives the parity it names.
int OpenThermTriggerParity(int parityIndex, int language);

namespace opentherm_ids {
constexpr UINT kBaudRate = 2023, kDataBits = 2024, kParity = 2026, kBitOrder = 2048, kShowInDetail = 2046;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
constexpr UINT kRxdUsed = 2029, kRxdBus = 2028, kRxdName = 2030, kRxdPosition = 2031, kRxdColour = 2035;
constexpr UINT kTxdUsed = 2045, kTxdBus = 2032, kTxdName = 2033, kTxdPosition = 2034, kTxdColour = 2036;
constexpr UINT kStartColour = 2037, kParityColour = 2039, kMsgTypeColour = 2044, kSpareColour = 2047,
               kDataIdColour = 2049, kStopColour = 2040;
constexpr UINT kSaveCsv = 2041, kCsvPath = 2042, kBrowse = 2043, kOnlySaveData = 2050;
}  // namespace opentherm_ids

constexpr int OpenThermRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

class COpenThermSettings {
public:
    int rxdBus = 0;
    int txdBus = 1;
    int rxdUsed = 1;
    int rxdPosition = 1;
    CString rxdName = "RXD";
    int txdUsed = 1;
    int txdPosition = 0;
    CString txdName = "TXD";
    int baudRate = 9600;
    int dataBits = 8;
    int stopBits = 1;  // the trigger's alone
    int parity = kOpenThermEvenCheck;
    int invert = 0;  // the trigger's alone
    int showInDetail = 1;
    int bitOrder = 0;  // data value: 0 least significant bit first
    int saveCsv = 0;
    CString csvPath = DefaultCsvPath();
    int displayFormat = 0;
    int startColour = OpenThermRgb(255, 0, 0);
    int parityColour = OpenThermRgb(0, 255, 255);
    int msgTypeColour = OpenThermRgb(0, 255, 0);
    int spareColour = OpenThermRgb(255, 0, 255);
    int dataIdColour = OpenThermRgb(255, 255, 0);
    int stopColour = OpenThermRgb(255, 255, 255);
    int rxdColour = OpenThermRgb(255, 102, 255);
    int txdColour = OpenThermRgb(0, 180, 0);
    int triggerLine = kUartTriggerRxd;
    int triggerKind = kUartTriggerStartBit;
    CString triggerText;
    int triggerPrecision = 2;  // k: 70 + 5k percent of a bit time
    int onlySaveData = 0;
    unsigned triggerValue = 0;  // parsed from the text when a trigger is built; not archived
    double triggerRatio = 0.8;
    int triggerParity = kUartParityNone;  // OpenThermTriggerParity of the last trigger built; not archived
    double captureRate = 0;               // the rate of the capture the dialog was opened for; not archived

    static CString DefaultCsvPath();
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};

// Why the record cannot be decoded or triggered on at the sample rate (0: not known): a baud
// rate of 0 or below, a bit time under one sample, a data-bit count outside 1 to
// kOpenThermMaxDataBits. Empty when it can.
CString OpenThermSettingsProblem(const COpenThermSettings& settings, double sampleRate, int language);
