#pragma once
// CIisSettings: the IIS plug-in's settings record, kept in capture documents (format version 2;
// version 1 records load too), and the control ids of its settings dialog. Its settings are
// declared in IisPlug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kIisSettingsVersion = 2;

enum IisFormat { kIisI2s = 0, kIisLeftJustified, kIisRightJustified };
enum IisWsEdge { kIisWsFalling = 0, kIisWsRising, kIisWsEither };

// The sampling and valid lengths of the length choices "8", "16", "24", "32".
inline int IisLengthBits(int index) { return 8 * (index + 1); }

namespace iis_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kSck = 4022, kWs = 4021, kSd = 4023, kLocation = 4005, kFormat = 4028, kSampleLen = 4029;
constexpr UINT kValidLen = 4030, kName = 4013, kHex = 4004, kDecimal = 4006, kAscii = 4007;
constexpr UINT kSaveCsv = 4032, kCsvPath = 4000, kHighColour = 4008, kLowColour = 4011, kBrowse = 4033;
}  // namespace iis_ids

class CIisSettings {
public:
    int sckBus = 0;
    int wsBus = 1;
    int sdBus = 2;
    int format = kIisI2s;
    int sampleLenIndex = 0;
    int validLenIndex = 0;
    int i2sPosition = 0;
    CString i2sName = "I2S";
    int highPosition = 1;
    CString highName = "High";
    int lowPosition = 2;
    CString lowName = "Low";
    int displayFormat = 0;
    int highColour = 0x0000FF;  // red
    int lowColour = 0x00FF00;   // green
    int triggerWsEdge = kIisWsFalling;
    CString triggerSequence;  // the trigger's data list; never stored in a document
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\IIS.csv");  // in the user's documents folder

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
