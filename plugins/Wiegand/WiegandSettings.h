#pragma once
// CWiegandSettings: the Wiegand plug-in's settings record, kept in capture documents (format
// version 1), and the control ids of its settings dialog. Its settings are declared in
// WiegandPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kWiegandSettingsVersion = 1;
inline constexpr int kWiegandMaxBits = 511;  // the dialog's bit counts stay below 512

enum WiegandType { kWiegand26 = 0, kWiegand34, kWiegand39, kWiegand44, kWiegandOther };

namespace wiegand_ids {
constexpr UINT kData0 = 8000, kData1 = 8001, kName = 8002, kPosition = 8003, kType = 8004, kTotalBits = 8021,
               kBlockBits = 8022, kTimeout = 8025;
constexpr UINT kOddColour = 8011, kEvenColour = 8012, kDataColour = 8013, kOemColour = 8014, kFcColour = 8015,
               kCcColour = 8016, kPacketColour = 8017;
constexpr UINT kSaveCsv = 8018, kCsvPath = 8019, kBrowse = 8020;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
}  // namespace wiegand_ids

class CWiegandSettings {
public:
    int data0Bus = 0;
    int data1Bus = 1;
    int rowPosition = 0;  // 0 before, 2 after, whatever buses are chosen
    CString rowName = "Wiegand";
    int displayFormat = 0;
    int oddColour = 0xFFFFFF;
    int evenColour = 0x0000FF;
    int dataColour = 0x00FF00;
    int oemColour = 0xFF00FF;
    int fcColour = 0x00FFFF;
    int ccColour = 0xFFFF00;
    int packetColour = 0x009900;
    int type = kWiegand26;
    CString timeout = "10ms";
    int totalBits = 26;
    int blockBits = 8;
    int oemBits = 0;
    int fcBits = 8;
    int ccBits = 16;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\wiegand.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 whose fields are in range and whose timeout
    // is not negative (a record that ends early keeps the fields it holds), or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar);
};
