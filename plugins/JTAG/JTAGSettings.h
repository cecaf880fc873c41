#pragma once
// CJTAGSettings: the JTAG plug-in's settings record, kept in capture documents (format version 2),
// and the control ids of its settings dialog. Its settings are declared in JTAGPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kJTAGSettingsVersion = 2;
inline constexpr int kJTAGNoTrst = 0;  // TRST choice "None"; n > 0 is host bus n - 1
inline constexpr int kJTAGMaxDataLength = 32;

// TAP controller states; 0 only as the initial-state setting (no known state).
enum TapState {
    kTapNone = 0,
    kTapReset,
    kTapIdle,
    kTapSelectDr,
    kTapCaptureDr,
    kTapShiftDr,
    kTapExit1Dr,
    kTapPauseDr,
    kTapExit2Dr,
    kTapUpdateDr,
    kTapSelectIr,
    kTapCaptureIr,
    kTapShiftIr,
    kTapExit1Ir,
    kTapPauseIr,
    kTapExit2Ir,
    kTapUpdateIr,
    kTapStateCount
};

namespace jtag_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kTck = 9000, kTms = 9001, kTdo = 9002, kTdi = 9003, kTrst = 9004, kInitialState = 9005;
constexpr UINT kDataLength = 9006, kTdoPosition = 9007, kTdoName = 9009, kTdiName = 9010, kTdoColour = 9011;
constexpr UINT kTdiColour = 9012, kTopAlign = 9016, kTdiPosition = 9017, kSaveCsv = 9018, kCsvPath = 9019;
constexpr UINT kBrowse = 9020, kHex = 4001, kDecimal = 4002, kAscii = 4003;
}  // namespace jtag_ids

class CJTAGSettings {
public:
    int tckBus = 0;
    int tmsBus = 1;
    int trstChoice = kJTAGNoTrst;
    int tdoBus = 3;
    int tdoPosition = 0;
    CString tdoName = "TDO";
    int tdiBus = 2;
    int tdiPosition = 0;
    CString tdiName = "TDI";
    int initialState = kTapNone;
    int dataLength = 8;
    int topAlign = 0;
    int displayFormat = 0;
    int tdoColour = 0xFFFF00;
    int tdiColour = 0x00FF00;
    int stateColour = 0x0000FF;  // every OK of the dialog sets it again
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\JTAG.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads version 1 and later (a later one as version 2) with
    // every field in range, or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
