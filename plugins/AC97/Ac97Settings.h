#pragma once
// CAc97Settings: the AC97 plug-in's settings record, kept in capture documents under the version
// text "AC97_2.0" ("AC97_1.0" records, without the CSV choice, load too), and the control ids of
// its settings dialog. Its settings are declared in Ac97Plug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr const char* kAc97SettingsVersion = "AC97_2.0";

namespace ac97_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kClock = 4002, kSync = 4003, kUseOut = 4039, kOutBus = 4034, kOutLocation = 4005;
constexpr UINT kUseIn = 4038, kInBus = 4036, kInLocation = 4010, kOutName = 4013, kInName = 4015;
constexpr UINT kHex = 4004, kDecimal = 4006, kAscii = 4007, kSaveCsv = 4035, kCsvPath = 4000, kBrowse = 4040;
constexpr UINT kCmdAddrColour = 4009, kCmdDataColour = 4014, kStatusAddrColour = 4017, kStatusDataColour = 4018;
constexpr UINT kTagColour = 4008, kSlotColour = 4011;
}  // namespace ac97_ids

class CAc97Settings {
public:
    int clockBus = 0;
    int syncBus = 0;
    int outBus = 0;
    int inBus = 0;
    int useOut = 1;
    int useIn = 1;
    int outPosition = 0;
    CString outName = "OUT";
    int inPosition = 0;
    CString inName = "IN";
    int saveCsv = 0;
    CString csvPath = vyn::DefaultDocumentPath("E:\\AC97.csv");  // in the user's documents folder
    int displayFormat = 0;
    int cmdAddrColour = 0xFF00FF;
    int cmdDataColour = 0x00FFFF;
    int statusAddrColour = 0x0000FF;
    int statusDataColour = 0xFF0000;
    int tagColour = 0xFFFF00;
    int slotColour = 0x00FF00;
    // A value trigger's fields the record has always carried; this plug-in has no trigger.
    int triggerKind = 2;
    int triggerValue = 0;
    int triggerMask = 0;
    CString triggerText;

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes "AC97_2.0" and every field; loading reads a record of "AC97_1.0" or later
    // into a copy and keeps it only when every field was read and checked.
    BOOL Serialize(CArchive& ar);
};

// The field version of a record's version text, compared as text: 0 below "AC97_1.0" (refused),
// 1 below "AC97_2.0", else 2.
int Ac97RecordVersion(const CString& text);
