#pragma once
// CMilerSettings: the Modified Miller plug-in's settings record, kept in capture documents (format
// version 1), and the control ids of its settings dialog. Its settings are declared in
// MilerPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kMilerSettingsVersion = 1;

enum MilerStartBit { kMilerStart0 = 0, kMilerStart1, kMilerNoStart };
enum MilerParity { kMilerOdd = 0, kMilerEven, kMilerNoParity };
enum MilerUnit { kMilerNs = 0, kMilerUs, kMilerMs, kMilerS };

namespace miler_ids {
constexpr UINT kBus = 6001, kLsb = 6002, kMsb = 6003, kName = 6004, kPosition = 6005, kDataLength = 6009,
               kDataColour = 6010, kUnit = 6011, kParityColour = 6012, kBitTime = 6013, kSaveCsv = 6014, kIdle = 6015,
               kCsvPath = 6016, kParity = 6017, kErrorRange = 6018, kStartColour = 6019, kStartBit = 6020,
               kFirstBit = 6021, kFilter = 6023, kBrowse = 6027;
constexpr UINT kHex = 6030, kDecimal = 6031, kAscii = 6032;
}  // namespace miler_ids

class CMilerSettings {
public:
    float sampleRate = 1000000.0f;  // recorded on OK; decoding uses the capture's rate
    int bus = 0;
    int position = 0;
    CString rowName = "Out";
    int displayFormat = 0;
    int startColour = 0x00FFFF;   // RGB 255, 255, 0
    int dataColour = 0xFFFF00;    // RGB 0, 255, 255
    int parityColour = 0xFF00FF;  // RGB 255, 0, 255
    int idleLevel = 0;
    int startBit = kMilerStart0;
    int firstBit = 0;
    CString bitTime = "0.9";  // the number alone; the archive carries the unit after it ("0.9us")
    CString dataLength = "8";
    int parity = kMilerOdd;
    CString errorRange = "0.1";
    int filter = 1;
    int bitOrder = 0;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\Miller.csv");  // in the user's documents folder
    int unit = kMilerUs;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1 with the unit as the bit time's suffix; loading reads version 1 whose
    // fields are in range and whose timing texts make sense (a bit time without a suffix keeps the
    // unit the object has; a record that ends early keeps the fields it holds), or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar);
};

// The bit time in microseconds.
double MilerBitTimeUs(const CMilerSettings& settings);
