#pragma once
// CUsbSettings: the USB 1.1 plug-in's settings record, kept in capture documents (format version 1),
// and the control ids of its settings dialog. Its settings are declared in UsbPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kUsbSettingsVersion = 1;

enum UsbSpeed { kUsbLowSpeed = 0, kUsbFullSpeed = 1 };

namespace usb_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kDataMinus = 4002, kDataPlus = 4003, kLowSpeed = 4021, kFullSpeed = 4022, kName = 4013;
constexpr UINT kPosition = 4005, kIgnoreSof = 4035, kHex = 4004, kDecimal = 4006, kAscii = 4007;
constexpr UINT kExport = 4036, kExportPath = 4000, kBrowse = 4037;
// Field colours: SYNC, ADDR, ENDP, PID, DATA, CRC, PRE, FNUM, EOP, ERROR, RESET, other.
constexpr UINT kFieldColours[] = {4027, 4011, 4028, 4015, 4016, 4017, 4018, 4019, 4029, 4030, 4031, 4032};
// Packet colours: token, SOF, data, handshake, PRE, error, reset, other.
constexpr UINT kPacketColours[] = {4010, 4020, 4033, 4023, 4024, 4025, 4034, 4026};
}  // namespace usb_ids

class CUsbSettings {
public:
    int dataMinusBus = 0;
    int dataPlusBus = 1;
    int rowPosition = 0;
    CString rowName = "USB";
    int speed = kUsbFullSpeed;
    int displayFormat = 0;
    int ignoreSof = 1;
    int syncColour = 0x00FF00;
    int pidColour = 0x00FFFF;
    int addrColour = 0xFF0000;
    int endpColour = 0xFF0000;
    int fnumColour = 0xFFFF00;
    int dataColour = 0x00FF00;
    int crcColour = 0x00FFFF;
    int preColour = 0xFF00FF;
    int eopColour = 0xFFFFFF;
    int errorColour = 0x0000FF;
    int resetColour = 0x00FFFF;
    int otherFieldColour = 0;
    int tokenPacketColour = 0x32C8C8;
    int sofPacketColour = 0xC8C832;
    int dataPacketColour = 0x32C832;
    int handshakePacketColour = 0xC83232;
    int prePacketColour = 0xC832C8;
    int errorPacketColour = 0x3232C8;
    int resetPacketColour = 0xC8C832;
    int otherPacketColour = 0;
    int exportOn = 0;                                          // not archived
    CString exportPath = vyn::DefaultDocumentPath("D:\\USB");  // without ".xls"; not archived

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 with every field in range, or returns FALSE
    // and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
