#pragma once
// CHartSettings: the HART plug-in's settings record, kept in capture documents (format version 2;
// version 1 records lack the only-save-data flag), and the control ids of its settings dialog.
// Its settings are declared in HartPlug.cpp.
#include "SerialWords.h"
#include "framework/DeclaredSettings.h"

inline constexpr int kHartSettingsVersion = 2;
inline constexpr int kHartMaxDataBits = 64;

enum HartParity { kHartParityNone = 0, kHartParityEven, kHartParityOdd, kHartParityMark, kHartParitySpace };
enum HartTriggerLine { kHartTriggerNoLine = -1, kHartTriggerRxd = 0, kHartTriggerTxd = 1 };
enum HartTriggerKind { kHartTriggerStartBit = 0, kHartTriggerData = 1 };

namespace hart_ids {
constexpr UINT kBaudRate = 2023, kDataBits = 2024, kStopBits = 2025, kParity = 2026, kBitOrder = 2048;
constexpr UINT kInvert = 2027, kShowInDetail = 2046, kHex = 4001, kDecimal = 4002, kAscii = 4003;
constexpr UINT kRxdUsed = 2029, kRxdBus = 2028, kRxdName = 2030, kRxdPosition = 2031, kRxdColour = 2035;
constexpr UINT kTxdUsed = 2045, kTxdBus = 2032, kTxdName = 2033, kTxdPosition = 2034, kTxdColour = 2036;
constexpr UINT kStartColour = 2037, kParityColour = 2039, kStopColour = 2040;
constexpr UINT kPremColour = 2044, kDelmColour = 2049, kAddrColour = 2051, kCmdColour = 2052, kBcntColour = 2053,
               kStatusColour = 2054, kDataColour = 2055, kChkColour = 2056;
constexpr UINT kStxColour = 2057, kAckColour = 2058, kBackColour = 2059;
constexpr UINT kSaveCsv = 2041, kCsvPath = 2042, kBrowse = 2043, kOnlySaveData = 2050;
}  // namespace hart_ids

constexpr int HartRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

class CHartSettings {
public:
    int rxdBus = 0;
    int txdBus = 0;
    int rxdUsed = 1;
    int rxdPosition = 1;
    CString rxdName = "RXD";
    int txdUsed = 1;
    int txdPosition = 0;
    CString txdName = "TXD";
    int baudRate = 512000;
    int dataBits = 8;
    int stopBits = 1;
    int parity = kHartParityOdd;
    int invert = 0;  // the line idles low
    int showInDetail = 1;
    int bitOrder = 0;  // 0 least significant bit first
    int saveCsv = 0;
    CString csvPath = DefaultCsvPath();
    int displayFormat = 0;
    int startColour = HartRgb(255, 0, 0);  // the bit colours and line colours are kept, not drawn
    int parityColour = HartRgb(0, 255, 255);
    int stopColour = HartRgb(255, 255, 255);
    int rxdColour = HartRgb(255, 102, 255);
    int txdColour = HartRgb(0, 180, 0);
    int premColour = HartRgb(255, 0, 0);
    int delmColour = HartRgb(128, 200, 0);
    int addrColour = HartRgb(0, 0, 255);
    int cmdColour = HartRgb(255, 128, 0);
    int bcntColour = HartRgb(255, 128, 255);
    int statusColour = HartRgb(255, 255, 0);
    int dataColour = HartRgb(0, 255, 255);
    int chkColour = HartRgb(255, 255, 255);
    int stxColour = HartRgb(50, 200, 50);
    int ackColour = HartRgb(200, 50, 50);
    int backColour = HartRgb(50, 128, 200);
    int triggerLine = kHartTriggerRxd;
    int triggerKind = kHartTriggerStartBit;
    CString triggerText;
    int triggerPrecision = 2;  // k: 70 + 5k percent of a bit time
    int onlySaveData = 0;
    unsigned triggerValue = 0;  // parsed from the text when a trigger is built; not archived
    double triggerRatio = 0.8;

    static CString DefaultCsvPath();
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};

// Why the record cannot be decoded (a bit rate of 0 or below); empty when it can.
inline CString HartSettingsProblem(const CHartSettings& settings, int language)
{
    return BaudRateProblem(settings.baudRate, language);
}
