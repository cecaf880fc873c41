#pragma once
// CCanSettings: the CAN plug-in's settings record, kept in capture documents (format version 2;
// version 1 records have the same layout), and the control ids of its settings dialog. The save
// flag, the append choice and the export path are not in the record. Its settings are declared
// in CanPlug.cpp.
#include "CanRate.h"
#include "framework/DeclaredSettings.h"

inline constexpr int kCanSettingsVersion = 2;

namespace can_ids {
constexpr UINT kFrequency = 4021, kBus = 4003, kRowName = 4013, kPosition = 4005;
constexpr UINT kHex = 4004, kDecimal = 4006, kAscii = 4007, kDrawDetail = 4023, kInvert = 4035;
constexpr UINT kDataFrameColour = 4027, kRemoteFrameColour = 4028, kActiveErrorColour = 4029,
               kPassiveErrorColour = 4030, kOverloadColour = 4031, kBusFreeColour = 4032, kControlBitColour = 4033;
constexpr UINT kSofColour = 4022, kIdColour = 4019, kDlcColour = 4024, kDataColour = 4011, kCrcColour = 4026,
               kAckColour = 4012, kEofColour = 4034;
constexpr UINT kSaveCsv = 4036, kCsvPath = 4000, kBrowse = 4037, kAppend = 4039;
}  // namespace can_ids

class CCanSettings {
public:
    int busFrequency = 1000;  // kbit/s
    int busIndex = 0;
    int rowPosition = 0;  // busIndex, plus 1 after the bus
    CString rowName = "CAN";
    int displayFormat = 0;
    int drawDetail = 1;  // every field; 0 the compact frame view
    int dataFrameColour = 0x329632;
    int remoteFrameColour = 0x323296;
    int activeErrorColour = 0x963296;
    int passiveErrorColour = 0x969632;
    int overloadColour = 0x329696;
    int busFreeColour = 0x00FF00;  // kept and edited; idle stretches draw as the idle line
    int controlBitColour = 0x000000;
    int sofColour = 0x0000FF;
    int idColour = 0x00FFFF;
    int dlcColour = 0xFF0000;
    int dataColour = 0x00FF00;
    int crcColour = 0xFFFF00;
    int ackColour = 0xFF00FF;
    int eofColour = 0xFFFFFF;
    int triggerKind = 0;  // the LIN trigger page's choices, kept in the record, unused here
    CString triggerIdText = "0x01";
    int invert = 0;  // a low line is recessive
    int reserved = 0;
    int saveToFile = 0;
    int appendOnRepeat = 0;  // add each analysis's export to the file instead of replacing it
    CString savePath = DefaultSavePath();

    static CString DefaultSavePath();
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads version 1 and later (all of the same layout) with
    // every field in range, or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
