#pragma once
// CManchesterSettings: the Manchester plug-in's settings record, kept in capture documents (format
// version 1), and the control ids of its settings dialog. Its settings are declared in
// ManchesterPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kManchesterSettingsVersion = 1;

enum ManchesterStartBit {
    kManchesterStart0 = 0,
    kManchesterStart1,
    kManchesterNoStart,
    kManchesterStart0Ignored,  // a start bit 0 before the first word after a gap; chained words have none
    kManchesterStart1Ignored,
};
enum ManchesterFirstBit { kManchesterFirst0 = 0, kManchesterFirst1, kManchesterFirstBest };
enum ManchesterParity { kManchesterOdd = 0, kManchesterEven, kManchesterNoParity };
enum ManchesterConvention { kManchesterGe = 0, kManchesterIeee };
enum ManchesterUnit { kManchesterNs = 0, kManchesterUs, kManchesterMs, kManchesterS };

namespace manchester_ids {
constexpr UINT kBus = 6004, kName = 6007, kPosition = 6008, kDataColour = 6009, kStartColour = 6010,
               kParityColour = 6011, kBitPeriod = 6012, kWordLength = 6013, kIdle = 6014, kParity = 6015,
               kErrorRange = 6016, kStartBit = 6017, kFirstBit = 6018, kUnit = 6022, kDifferential = 6023;
constexpr UINT kHex = 6001, kDecimal = 6002, kAscii = 6003, kLsb = 6005, kMsb = 6006;
constexpr UINT kSaveCsv = 4005, kCsvPath = 4006, kBrowse = 4007, kGe = 4008, kIeee = 4009;
constexpr UINT kFilter = 6020, kFirstBitLabel = 6019;
constexpr UINT kIgnoreFlag = 4014, kIgnoreCount = 4020, kGapCount = 4026, kSyncHeader = 4027, kGapFlag = 4028;
}  // namespace manchester_ids

class CManchesterSettings {
public:
    float sampleRate = 10000.0f;  // recorded on OK; used only when the capture has no rate
    int bus = 0;
    int position = 0;
    CString rowName = "OutBus";
    int displayFormat = 0;
    int startColour = 0x008CFF;   // RGB 255, 140, 0
    int dataColour = 0x00FFFF;    // RGB 255, 255, 0
    int parityColour = 0xFFFF00;  // RGB 0, 255, 255
    int idleLevel = 0;
    int startBit = kManchesterStart1;
    int firstBit = kManchesterFirst0;
    CString bitPeriod = "9.5";
    CString wordLength = "8";
    CString errorRange = "0.1";
    int parity = kManchesterOdd;
    int differential = 0;
    int filter = 1;  // kept and edited; the decoder keeps every word
    int bitOrder = 0;
    int unit = kManchesterUs;
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\Manchester.csv");  // in the user's documents folder
    int convention = kManchesterGe;
    int ignoreCount = 0;
    int ignoreFlag = 0;
    int syncHeader = 0;
    int gapCount = 0;
    int gapFlag = 0;
    int syncColour = 0x0000FF;  // RGB 255, 0, 0

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 whose fields are in range and whose timing
    // texts make sense (a record that ends early keeps the fields it holds), or returns FALSE and leaves the record as it was.
    BOOL Serialize(CArchive& ar);
};
