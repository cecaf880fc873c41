#pragma once
// CSdSerialSettings: the SD card (SPI mode) plug-in's settings record, kept in capture documents
// (format version 2), and the control ids of its settings dialog. Its settings are declared in
// SdSerialPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kSdSerialSettingsVersion = 2;

// The SPI mode choice: 0 and 1 sample on the leading clock edge, 2 and 3 on the trailing one.
// Documents saved from a dialog that offered no choice hold -1, read as a leading-edge mode.
enum SdSerialSpiMode {
    kSdSerialNoMode = -1,
    kSdSerialCpol0Cpha0 = 0,
    kSdSerialCpol1Cpha0,
    kSdSerialCpol0Cpha1,
    kSdSerialCpol1Cpha1
};

namespace sdserial_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kChipSelect = 7000, kClock = 7001, kBlockLength = 7002, kClockText = 7003, kSpiMode = 7004;
constexpr UINT kInBus = 4008, kInName = 4007, kInPosition = 4009;
constexpr UINT kOutBus = 4011, kOutName = 4010, kOutPosition = 4012;
constexpr UINT kHex = 4004, kDecimal = 4005, kChar = 4006;
// Start, Transmission, CRC, END, CMD, CMD parameter, ACMD, Data, Response, Data response.
constexpr UINT kFrameColours[] = {4013, 4014, 4015, 4016, 4018, 4019, 4021, 4017, 7005, 7006};
// CMD, ACMD, response, data, busy, data response, stop and data error packets.
constexpr UINT kPacketColours[] = {4030, 4031, 4032, 4022, 4037, 4036, 4033, 4034};
constexpr UINT kSaveCsv = 7007, kCsvPath = 7008, kBrowse = 7009;
}  // namespace sdserial_ids

class CSdSerialSettings {
public:
    int chipSelectBus = 0;
    int clockBus = 1;
    int dataInBus = 2;   // MOSI
    int dataOutBus = 3;  // MISO
    int inPosition = 0;
    CString inName = "In";
    int outPosition = 0;
    CString outName = "Out";
    CString blockLength = "512";  // data bytes a block, decimal
    CString clockText = "25kHZ";
    int spiMode = kSdSerialCpol0Cpha0;
    int displayFormat = 0;
    int startColour = RGB(255, 0, 0);
    int transmissionColour = RGB(255, 255, 255);
    int crcColour = RGB(255, 255, 0);
    int endColour = RGB(0, 255, 255);
    int cmdColour = RGB(0, 255, 0);
    int cmdParamColour = RGB(0, 0, 255);
    int acmdColour = RGB(150, 0, 0);
    int dataColour = RGB(0, 150, 0);
    int responseColour = RGB(255, 0, 200);
    int dataResponseColour = RGB(100, 255, 100);
    int cmdPacketColour = RGB(150, 0, 150);
    int acmdPacketColour = RGB(0, 150, 150);
    int responsePacketColour = RGB(100, 0, 100);
    int dataPacketColour = RGB(100, 0, 255);
    int busyPacketColour = RGB(0, 0, 150);
    int dataResponsePacketColour = RGB(150, 150, 0);
    int stopPacketColour = RGB(255, 0, 255);
    int dataErrorPacketColour = RGB(150, 150, 150);
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\SdSerial.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads version 1 and later (a later one as version 2; one
    // that ends early gives the fields it holds) with every field in range, or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};

// The block length text as a byte count: its leading decimal digits (0 when there are none or the
// text is negative), held at INT_MAX however many digits follow.
int SdSerialBlockLength(const CString& text);
