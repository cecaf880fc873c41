#pragma once
// CDaliSettings: the DALI plug-in's settings record, kept in capture documents (format version 2;
// version 1 records end after the colours), and the control ids of its settings dialog. Its
// settings are declared in DaliPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kDaliSettingsVersion = 2;

namespace dali_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kPosition = 7000, kBus = 7001, kTolerance = 7002, kBitName = 7003, kFrameName = 7004;
constexpr UINT kHex = 7007, kDecimal = 7008, kAscii = 7009;
// Colours: bit, start, Y, address, S, command, data, stop, packet.
constexpr UINT kColours[] = {7013, 7020, 7022, 7016, 7021, 7017, 7014, 7018, 7015};
constexpr UINT kSaveCsv = 4003, kCsvPath = 4004, kBrowse = 4005;
}  // namespace dali_ids

class CDaliSettings {
public:
    int bus = 0;
    int rowPosition = 0;
    CString bitRowName = "BIT";
    CString frameRowName = "DALI";
    float tolerance = 0.1f;   // of the half-bit length; set from the choice on OK
    int toleranceChoice = 0;  // tolerance = (choice + 1) x 0.1
    int saveCsv = 0;
    CString csvPath = DefaultCsvPath();  // in the user's documents folder
    int displayFormat = 0;
    int bitColour = 0xFFFF00;
    int startColour = 0x0000FF;
    int yColour = 0x00FF00;
    int addressColour = 0xFF0000;
    int sColour = 0x00FFFF;
    int commandColour = 0x000078;
    int dataColour = 0x787800;
    int stopColour = 0xFF00FF;
    int packetColour = 0x339933;

    static CString DefaultCsvPath() { return vyn::DefaultDocumentPath("E:\\DALI.csv"); }
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads versions 1 and 2 with every field in range, or
    // returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
