#pragma once
// CSpiformSettings: the Spiform plug-in's settings record, kept in capture documents without a
// version number, and the control ids of its dialogs. Its settings are declared in
// SpiformPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kSpiformSetupDialog = 6000;    // 6001 English
inline constexpr int kSpiformTriggerDialog = 6002;  // 6003 English

// The serial-flash opcodes (item codes of the opcode items) and the field items.
enum SpiformCode {
    kSpiformWrsr = 0x01,
    kSpiformProgram = 0x02,
    kSpiformRead = 0x03,
    kSpiformWrdi = 0x04,
    kSpiformRdsr = 0x05,
    kSpiformWren = 0x06,
    kSpiformRdid = 0x15,
    kSpiformSectorErase = 0x52,
    kSpiformChipErase = 0x62,
    kSpiformStatusValue = 240,
    kSpiformAddress = 241,
    kSpiformData = 242,
    kSpiformDeviceCode = 243,  // never decoded
    kSpiformError = 244,       // an opcode outside the table
};

namespace spiform_ids {
// Settings dialog (6000 Chinese, 6001 English).
constexpr UINT kChipSelect = 2019, kClock = 2018, kSiBus = 2012, kSoBus = 2015, kHold = 2020, kDevice = 2021;
constexpr UINT kSiName = 2013, kSoName = 2016;
constexpr UINT kWrenColour = 2004, kWrdiColour = 2022, kRdsrColour = 2023, kWrsrColour = 2024, kReadColour = 2025;
constexpr UINT kProgramColour = 2026, kSectorEraseColour = 2027, kChipEraseColour = 2028, kRdidColour = 2029;
constexpr UINT kStatusColour = 2030, kAddressColour = 2031, kDataColour = 2032, kDeviceCodeColour = 2033;
constexpr UINT kErrorColour = 2034;
constexpr UINT kHex = 2005, kDecimal = 2006, kAscii = 2007;
constexpr UINT kSaveCsv = 2008, kCsvPath = 2009, kBrowse = 2010;
// Trigger page (6002 Chinese, 6003 English).
constexpr UINT kOpcodeList = 2035;
}  // namespace spiform_ids

class CSpiformSettings {
public:
    int chipSelectBus = 0;
    int clockBus = 1;
    int siBus = 2;
    int soBus = 3;
    int holdBus = 4;
    int device = 0;  // 0 "AT25F1024", 1 "AT25F512"; not archived, nothing acts on it
    CString siName = "SI";
    CString soName = "SO";
    int wrenColour = 50;
    int wrdiColour = 1978980;
    int rdsrColour = 25750;
    int wrsrColour = 3970760;
    int readColour = 51450;
    int programColour = 23090;
    int sectorEraseColour = 3276900;
    int chipEraseColour = 6584470;
    int rdidColour = 9830600;
    int statusColour = 13145850;  // this colour and the four after it are not archived
    int addressColour = 12800;
    int dataColour = 3302580;
    int deviceCodeColour = 6592000;
    int errorColour = 9881810;
    int displayFormat = 0;                                          // hex; not archived
    int saveCsv = 0;                                                // kept for the document; the plug-in writes no file
    CString csvPath = vyn::DefaultDocumentPath("E:\\AT25Fxx.csv");  // in the user's documents folder
    int triggerOpcode = kSpiformWren;                               // from the trigger page; not archived

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // The record has no version number: loading reads every field in range or returns FALSE and
    // leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
