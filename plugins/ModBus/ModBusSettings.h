#pragma once
// CModBusSettings: the ModBus plug-in's settings record, kept in capture documents (format version
// 2; version 1 records end after the end colour), and the control ids of its settings dialog. Its
// settings are declared in ModBusPlug.cpp.
#include "SerialWords.h"
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kModBusSettingsVersion = 2;

enum ModBusParity { kModBusParityNone = 0, kModBusParityEven, kModBusParityOdd };
enum ModBusMode { kModBusRtu = 0, kModBusAscii };

namespace modbus_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kBaudRate = 6000, kParity = 6001, kRtu = 6002, kAscii = 6003;
constexpr UINT kRequestUsed = 6013, kRequestBus = 6004, kRequestName = 6005, kRequestPosition = 6006,
               kRequestColour = 6007;
constexpr UINT kResponseUsed = 6012, kResponseBus = 6008, kResponseName = 6009, kResponsePosition = 6010,
               kResponseColour = 6011;
// Colours: address, function code, PDU data, frame, start, LRC, end, CRC.
constexpr UINT kColours[] = {6014, 6015, 6016, 6017, 6018, 6019, 6020, 6021};
constexpr UINT kHex = 4001, kDecimal = 4002, kCharacter = 4003;
constexpr UINT kSaveCsv = 6022, kCsvPath = 6023, kBrowse = 6024;
}  // namespace modbus_ids

class CModBusSettings {
public:
    int requestBus = 0;
    int responseBus = 1;
    int requestPosition = 0;
    int responsePosition = 0;
    CString requestName = "Request";
    CString responseName = "Response";
    int useRequest = 1;
    int useResponse = 1;
    int baudRate = 115200;
    int parity = kModBusParityNone;
    int mode = kModBusRtu;
    int displayFormat = 0;
    int requestColour = 0x00FF00;
    int responseColour = 0x00FF00;
    int addressColour = 0x0000FF;
    int functionColour = 0xFF0000;
    int pduColour = 0x00FFFF;
    int crcColour = 0xFF00FF;
    int frameColour = 0x006600;
    int startColour = 0xFFFFFF;
    int lrcColour = 0x660000;
    int endColour = 0xFFFF99;
    int saveCsv = 0;
    CString csvPath = DefaultCsvPath();  // in the user's documents folder

    static CString DefaultCsvPath() { return vyn::DefaultDocumentPath("E:\\ModBus.csv"); }
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads versions 1 and 2 with every field in range, or
    // returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
