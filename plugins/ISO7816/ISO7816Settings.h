#pragma once
// CISO7816Settings: the ISO 7816 plug-in's settings record, kept in capture documents (format
// version 3; versions 1 and 2 load with the fields they hold), and the control ids of its
// dialogs. Its settings are declared in ISO7816Plug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kIso7816SettingsVersion = 3;
inline constexpr int kIso7816OldestVersion = 1;

enum IsoProtocol { kIsoProtocolT0 = 0, kIsoProtocolT1 };
enum IsoBlockEnd { kIsoLrc = 0, kIsoCrc };
enum IsoTimingMode { kIsoDefaultFd = 0, kIsoDefaultEtu, kIsoDefaultBaud };

namespace iso7816_ids {
constexpr UINT kHex = 4001, kDecimal = 4002, kChar = 4003, kClkBus = 4005, kIoBus = 4006, kRstBus = 4008;
constexpr UINT kProtocol = 4010, kBaud = 4011, kAfterReset = 4012, kAutoModify = 4013, kFrameName = 4014,
               kFramePosition = 4015, kUsePacketRow = 4016, kPacketName = 4018, kPacketPosition = 4019;
constexpr UINT kFrameStartColour = 4020, kDataColour = 4029, kFrameEndColour = 4022, kRightColour = 4026,
               kErrorColour = 4027, kResetColour = 4023, kPauseColour = 4024, kStopColour = 4025;
constexpr UINT kDisplaySetup = 4028, kBlockEnd = 4030, kModeFd = 4033, kModeEtu = 4034, kModeBaud = 4035, kF = 4036,
               kD = 4037, kEtu = 4039, kSaveCsv = 4041, kCsvPath = 4042, kBrowse = 4043;
// The colour dialog (its own templates).
constexpr UINT kColoursDialog = 4004;
// It shows the packet colours.
constexpr UINT kAtrColour = 4017, kPpsColour = 4018, kCommandColour = 4020, kIBlockColour = 4021, kRBlockColour = 4022,
               kSBlockColour = 4023;
}  // namespace iso7816_ids

class CISO7816Settings {
public:
    int clkBus = 0;
    int ioBus = 0;
    int rstBus = 0;
    int framePosition = 0;
    CString frameName = "Frame";
    int packetPosition = 0;
    CString packetName = "Packet";
    int displayFormat = 0;
    int etu = 372;  // clock cycles an elementary time unit
    int protocol = kIsoProtocolT0;
    int blockEnd = kIsoLrc;
    int analyseAfterReset = 0;
    int autoModify = 0;  // the ATR and PPS set the protocol and the ETU
    int usePacketRow = 1;
    int frameStartColour = 0x0000FF;  // RGB 255, 0, 0
    int dataColour = 0x00FF00;
    int frameEndColour = 0xFF0000;
    int rightColour = 0x32C832;  // RGB 50, 200, 50
    int errorColour = 0x3232C8;  // RGB 200, 50, 50
    int resetColour = 0xC832C8;  // RGB 200, 50, 200
    int pauseColour = 0x32C8C8;  // RGB 200, 200, 50; kept and edited, drawn by nothing
    int stopColour = 0xC83232;   // RGB 50, 50, 200; the same
    int atrColour = 0xC832C8;
    int ppsColour = 0x3232C8;
    int commandColour = 0x32C8C8;
    int iBlockColour = 0x32C832;
    int sBlockColour = 0xC832C8;
    int rBlockColour = 0xC8C832;  // RGB 50, 200, 200
    int f = 372;
    int d = 1;
    CString baud = "40K";
    int timingMode = kIsoDefaultFd;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\ISO7816.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
