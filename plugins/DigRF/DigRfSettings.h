#pragma once
// CDigRfSettings: the DigRF plug-in's settings record, kept in capture documents (format version
// 1; the version is written but older records carry any number there), and the control ids of
// its dialogs. Its settings are declared in DigRfPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kDigRfSettingsVersion = 1;
inline constexpr int kDigRfSetupDialog = 3000;  // 3001 English
inline constexpr int kDigRfTriggerChinese = 2993, kDigRfTriggerEnglish = 2991;
inline constexpr int kDigRfMaxAddressLength = 24;
inline constexpr int kDigRfIqWidth = 16;  // bits of each I and Q word in "Rx 16"

enum DigRfDecodeType { kDigRfCtrl = 0, kDigRfRxTx = 1 };
enum DigRfPacketKind { kDigRfTxStream = 0, kDigRfTxBlock, kDigRfRxX1, kDigRfRxX2, kDigRfRx16 };
enum DigRfEdge { kDigRfRising = 0, kDigRfFalling = 1 };
enum DigRfFormat { kDigRfBinary = 0, kDigRfDecimal = 1, kDigRfHex = 2 };
enum DigRfTriggerSignal { kDigRfTriggerMiso = 0, kDigRfTriggerData = 1 };

namespace digrf_ids {
// Settings dialog (3000 Chinese, 3001 English).
constexpr UINT kEnable = 2035, kClock = 2008, kEnableLabel = 3019, kClockLabel = 3020, kCtrlDecode = 29901,
               kRxTxDecode = 3021;
constexpr UINT kPacketKind = 3024, kAddressLength = 3025, kTriggerEdge = 3023;
constexpr UINT kDataBus = 20141, kDisplayName = 3026, kPosition = 20161, kDataColour = 20171;
constexpr UINT kReadWriteColour = 3009, kAddressColour = 3010, kIColour = 3012, kQColour = 3013, kWaitColour = 3014;
constexpr UINT kSpareColour = 3015, kTxDataColour = 3016;
constexpr UINT kSaveCsv = 2043, kCsvPath = 2044, kBrowse = 2045;
constexpr UINT kBinary = 3027, kDecimal = 3028, kHex = 2006;
// Trigger page (2993 Chinese, 2991 English).
constexpr UINT kTriggerData = 29900, kTriggerLabel = 3022;
}  // namespace digrf_ids

class CDigRfSettings {
public:
    int enableBus = 2;
    int clockBus = 1;
    int dataBus = 0;
    CString displayName = "Data";  // the main row's name for Ctrl and the Tx kinds
    int firstPosition = 2;         // the main row's position
    int decodeType = kDigRfCtrl;
    int packetKind = kDigRfTxStream;
    int addressLength = 7;
    int triggerEdge = kDigRfRising;  // the sampling edge of RxTx; not archived
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\DigRF.csv");  // in the user's documents folder
    int displayFormat = kDigRfBinary;
    int dataColour = 65280;
    int iColour = 16776960;
    int addressColour = 16711680;
    int readWriteColour = 16711935;
    int qColour = 65535;
    int waitColour = 255;
    int spareColour = 38400;     // not archived, drawn nowhere
    int txDataColour = 9830400;  // not archived
    int triggerSignal = kDigRfTriggerMiso;
    CString triggerText;
    int frameTriggerOn = 0;
    int frameNumber = 0;
    int triggerValue = 0;  // from the trigger text when a trigger is built; not archived

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading takes any version up to 1 with every field in range, or
    // returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
