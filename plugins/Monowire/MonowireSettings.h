#pragma once
// CMonowireSettings: the 1-Wire plug-in's settings record, kept in capture documents (format
// version 3; versions 1 and 2 load), and the control ids of its dialogs.
#include "framework/SettingsFields.h"
#include "platform/core/Paths.h"

inline constexpr int kMonowireSettingsVersion = 3;

enum MonowireSpeed { kMonowireStandard = 0, kMonowireHighSpeed = 1, kMonowireCustom = 2 };
enum MonowireTriggerKind {
    kMonowireTriggerReset = 0,
    kMonowireTriggerWrite1 = 1,
    kMonowireTriggerWrite0 = 2,
    kMonowireTriggerRead1 = 3,
    kMonowireTriggerRead0 = 4,
};
inline constexpr int kMonowireMaxDataWidth = 8;

namespace monowire_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kBus = 5000, kPosition = 5001, kName = 5002, kDataWidth = 5003;
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003;
constexpr UINT kRomCommands = 5007, kLsb = 5008, kMsb = 5009, kSpeed = 5023, kSetupCustom = 5022;
constexpr UINT kSaveCsv = 5010, kCsvPath = 5011, kBrowse = 5012;
// Trigger page (4002 Chinese, 4003 English).
constexpr UINT kTriggerReset = 6002, kTriggerWrite1 = 6003, kTriggerWrite0 = 6006, kTriggerRead1 = 6007,
               kTriggerRead0 = 6008, kTriggerResponse = 6010, kTriggerNoResponse = 6011;
// Custom timing dialog (5024): six rows of six limits.
constexpr UINT kCustomDialog = 5024, kImport = 5012, kExport = 5021;
constexpr UINT kCustomRowFirstEdit[6] = {5015, 5024, 5030, 5036, 5042, 5048};
}  // namespace monowire_ids

class CMonowireSettings {
public:
    int busIndex = 0;
    int rowPosition = 0;
    CString rowName = "Monowire";
    int dataWidth = 1;
    int speed = kMonowireStandard;
    int romCommands = 1;
    int displayFormat = 0;
    int bitOrder = 0;  // 0 least significant bit first
    int triggerKind = kMonowireTriggerReset;
    int response = 0;  // 0: the reset trigger waits for the presence pulse
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\Monowire.csv");  // in the user's documents folder
    CString customTiming;                                            // a timing-set document, used with speed 2
    CString spare;

    static const CSettingsFields& Fields();
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
