#pragma once
// CBusxferSettings: the Busxfer plug-in's settings record, kept in capture documents (format
// version 2; every version from 1 on has the same layout), and the control ids of its dialogs.
// The save flag, the append choice and the path are kept for the dialog but never archived: the
// plug-in writes no file. Its settings are declared in BusxferPlug.cpp.
#include "framework/DeclaredSettings.h"

inline constexpr int kBusxferSettingsVersion = 2;
inline constexpr int kBusxferMaxBusFrequency = 1500;  // kbit/s

namespace busxfer_ids {
constexpr UINT kRowName = 4005, kFrequency = 4006, kBus = 4007, kPosition = 4008;
constexpr UINT kHex = 4009, kDecimal = 4010, kChar = 4011, kDrawDetail = 4026, kInvert = 4027;
constexpr UINT kFrameColours = 4058, kSectionColours = 4059;
constexpr UINT kSaveToFile = 4028, kSavePath = 4031, kBrowse = 4030, kAppendOnRepeat = 4029;
// The frame colour dialog.
constexpr UINT kDataFrameColour = 4019, kRemoteFrameColour = 4020, kActiveErrorColour = 4021,
               kPassiveErrorColour = 4022, kOverloadColour = 4023, kBusFreeColour = 4024;
// Its message buttons in message order (BRM ... CEM).
constexpr UINT kMessageColours[15] = {4040, 4041, 4042, 4045, 4046, 4047, 4050, 4051,
                                      4052, 4056, 4057, 4043, 4044, 4048, 4049};
// The section colour dialog.
constexpr UINT kOtherFieldColour = 4025, kSofColour = 4012, kIdColour = 4013, kDlcColour = 4014, kDataColour = 4015,
               kCrcColour = 4016, kAckColour = 4018, kEofColour = 4017;
constexpr UINT kFrameColoursDialog = 3000;    // English 3001
constexpr UINT kSectionColoursDialog = 3002;  // English 3003
}  // namespace busxfer_ids

class CBusxferSettings {
public:
    int busFrequency = 100;  // kbit/s
    int busIndex = 0;
    int rowPosition = 0;  // busIndex, plus 1 after the bus
    CString rowName = "OutBus";
    int displayFormat = 0;
    int drawDetail = 1;  // every field and the identifier sub-fields; 0 the compact identifier
    int dataFrameColour = 0x329632;
    int remoteFrameColour = 0x323296;
    int activeErrorColour = 0x963296;
    int passiveErrorColour = 0x969632;
    int overloadColour = 0x329696;
    int busFreeColour = 0x00FF00;  // kept and edited; idle stretches draw as the idle line
    int otherFieldColour = 0x000000;
    int sofColour = 0x0000FF;
    int idColour = 0x00FFFF;
    int dlcColour = 0xFF0000;
    int dataColour = 0x00FF00;
    int crcColour = 0xFFFF00;
    int ackColour = 0xFF00FF;
    int eofColour = 0xFFFFFF;
    // The boxes of the fifteen messages, in message order.
    int brmColour = 0xC8C8C8;
    int crmColour = 0x00C8C8;
    int vinColour = 0xC800C8;
    int cmtcColour = 0xC8C800;
    int bcrmColour = 0xC8C814;
    int ccrmColour = 0xC814C8;
    int bclrColour = 0x14C8C8;
    int bcsColour = 0x02C8C8;
    int ccsColour = 0xC802C8;
    int bacmColour = 0xC8C802;
    int cacmColour = 0x020202;
    int bcsEndColour = 0x646464;
    int ccsEndColour = 0x141414;
    int bemColour = 0xC80000;
    int cemColour = 0x00C800;
    int spareColour = 0;  // archived, no other use
    CString triggerIdText = "0x01";
    int invert = 1;  // a low line is recessive
    int reserved = 1;
    int saveToFile = 0;
    int appendOnRepeat = 0;
    CString savePath = DefaultSavePath();

    static CString DefaultSavePath();
    // The colour of message kind 58 + index.
    int MessageColour(int index) const;
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads any version from 1 on with every field in range, or
    // returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
