#pragma once
// CSdNativeSettings: the SD/MMC native-bus plug-in's settings record, kept in capture documents
// (its format version an 8-byte double, 4.0), and the control ids of its settings dialog. Its
// settings are declared in SdNativePlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr double kSdNativeSettingsVersion = 4.0;
inline constexpr double kSdNativeOldestVersion = 2.0;  // older records hold other fields
inline constexpr int kSdNativeMaxBlockSize = 1 << 20;

enum SdNativeCardType { kSdNativeSdCard = 0, kSdNativeMmcCard = 1 };
enum SdNativeSampling { kSdNativeSdr = 0, kSdNativeDdr = 1 };

namespace sdnative_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kClock = 4000, kBlockSize = 4039, kClockText = 4040, kCardType = 4035, kBusWidth = 4038;
constexpr UINT kSampling = 4041;
constexpr UINT kCmdBus = 4008, kCmdName = 4007, kCmdPosition = 4009;
constexpr UINT kDataBus = 4011, kDataName = 4010, kDataPosition = 4012;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
// START, TRANS, CRC, END, CMD, ACMD, CMD argument, response argument, DATA, CRC status, BUSY, other.
constexpr UINT kFieldColours[] = {4013, 4014, 4015, 4016, 4018, 4021, 4019, 4020, 4022, 4023, 4024, 4025};
// CMD, ACMD, response, data, CRC status, busy and other packets.
constexpr UINT kPacketColours[] = {4030, 4031, 4032, 4017, 4036, 4037, 4033};
constexpr UINT kSaveCsv = 4026, kCsvPath = 4027, kBrowse = 4028;
}  // namespace sdnative_ids

class CSdNativeSettings {
public:
    int clockBus = 0;
    int cmdBus = 0;
    int dataBus = 0;  // DAT0 is its lowest channel
    int dataPosition = 0;
    CString dataName = "DATA";
    int cmdPosition = 0;
    CString cmdName = "CMD";
    int busWidth = 4;  // 1, 4 or 8 lines (records before version 4: a flag, non-zero for 4)
    int blockSize = 512;
    CString clockText = "25MHz";
    int displayFormat = 0;
    int startColour = RGB(255, 0, 0);
    int transmissionColour = RGB(255, 255, 0);
    int crcColour = RGB(0, 0, 255);
    int endColour = RGB(255, 255, 255);
    int cmdColour = RGB(0, 255, 255);
    int acmdColour = RGB(0, 255, 255);
    int cmdParamColour = RGB(255, 0, 255);
    int responseParamColour = RGB(0, 255, 0);
    int dataColour = RGB(0, 255, 0);
    int crcStatusColour = RGB(0, 0, 255);
    int busyColour = RGB(0, 255, 255);
    int otherColour = RGB(255, 255, 255);
    int cmdPacketColour = RGB(150, 50, 50);
    int acmdPacketColour = RGB(150, 50, 150);
    int responsePacketColour = RGB(50, 150, 50);
    int dataPacketColour = RGB(50, 150, 50);
    int crcStatusPacketColour = RGB(50, 150, 150);
    int busyPacketColour = RGB(150, 50, 150);
    int otherPacketColour = RGB(0, 0, 0);
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\SdNative.csv");  // in the user's documents folder
    int cardType = kSdNativeSdCard;
    int samplingMode = kSdNativeSdr;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 4.0. Loading reads versions 2.0 to 4.x with every field in range (a
    // bus width of 1, 4 or 8) or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar);
};

// Whether a bus width is one the decoder reads.
inline bool IsSdNativeBusWidth(int width) { return width == 1 || width == 4 || width == 8; }
