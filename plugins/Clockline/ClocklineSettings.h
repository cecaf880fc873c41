#pragma once
// CClocklineSettings: the generic clocked-bus plug-in's settings record, kept in capture documents
// (format version 3; versions 1 and 2 load with the later fields as they were, later versions load
// as version 3), and the control ids of its settings dialog. Its settings are declared in
// ClocklinePlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kClocklineSettingsVersion = 3;
inline constexpr int kClocklineMaxWidth = 1024;     // bits a word; words above 32 bits read as 0
inline constexpr int kClocklineMaxSkipBits = 4096;  // delay and ignore bits

enum ClocklineCsMode { kCsActiveLow = 0, kCsActiveHigh, kCsNone, kCsEdge };
enum ClocklineSamplePoint { kSampleRising = 0, kSampleFalling, kSampleEndOfHigh, kSampleEndOfLow, kSampleBothEdges };
enum ClocklineTriggerLine { kTriggerMiso = 0, kTriggerMosi = 1 };  // MISO is DATA2, MOSI DATA1

namespace clockline_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kClock = 4008, kCs = 4011, kWidth = 4013, kTimeout = 4029, kCsMode = 4009, kDataMode = 4014;
constexpr UINT kSamplePoint = 4010, kIdleLevel = 4012, kClearOnCs = 4015, kFilter = 4031;
constexpr UINT kUse1 = 4017, kBus1 = 4016, kName1 = 4018, kPosition1 = 4019, kColour1 = 4020;
constexpr UINT kUse2 = 4022, kBus2 = 4021, kName2 = 4023, kPosition2 = 4024, kColour2 = 4025;
constexpr UINT kSaveCsv = 4026, kCsvPath = 4027, kBrowse = 4028, kHex = 4005, kDecimal = 4006, kAscii = 4007;
constexpr UINT kDelayBits = 4030, kIgnoreBits = 4033;
}  // namespace clockline_ids

class CClocklineSettings {
public:
    int clockBus = 1;
    int data1Bus = 2;
    int data2Bus = 3;
    int csBus = 0;
    int data2Position = 0;
    CString data2Name = "DATA2";
    int data1Position = 0;
    CString data1Name = "DATA1";
    CString clkTimeout = "100us";
    int dataWidth = 8;
    int dataMode = 0;  // 0 MSB first, 1 LSB first
    int csMode = kCsActiveLow;
    int samplePoint = kSampleRising;
    int idleLevel = 0;  // the clock's idle level
    int useData1 = 1;
    int useData2 = 1;
    int clearOnCsInactive = 1;
    int filterUseless = 1;  // shown and stored; no decoding step reads it
    int displayFormat = 0;
    int data1Colour = 0x00FFFF;  // yellow
    int data2Colour = 0xFF00FF;  // magenta
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\Clockline.csv");  // in the user's documents folder
    int delayBits = 0;
    int ignoreBits = 0;
    int triggerData = 48;
    int triggerLine = kTriggerMiso;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
