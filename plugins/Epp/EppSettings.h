#pragma once
// CEppSettings: the Epp plug-in's settings record, kept in capture documents (format version 1),
// and the control ids of its settings dialog. Its settings are declared in EppPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kEppSettingsVersion = 1;
inline constexpr int kEppMaxDataLength = 1024;  // information characters in a data frame

namespace epp_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kBaudRate = 10000, kBus = 10001, kName = 10002, kPosition = 10003, kDataLength = 10026;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
// Colours: data frame, acknowledge frame, frame head, frame tail, buffer bit, information, CRC.
constexpr UINT kColours[] = {10016, 10017, 10018, 10024, 10019, 10021, 10023};
constexpr UINT kSaveCsv = 10013, kCsvPath = 10014, kBrowse = 10015;
}  // namespace epp_ids

class CEppSettings {
public:
    int bus = 0;
    int rowPosition = 0;
    CString rowName = "Epp";
    int baudRate = 9600;
    int dataLength = 10;
    int displayFormat = 0;
    int dataFrameColour = 0x006600;
    int ackFrameColour = 0x006666;
    int headColour = 0xFF0000;
    int tailColour = 0xFF00FF;
    int bufferBitColour = 0x00FFFF;
    int infoColour = 0x00FF00;
    int crcColour = 0xFFFF00;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\Epp.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 with every field in range (a baud rate
    // of 1 or more), or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
