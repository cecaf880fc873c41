#pragma once
// CLinSettings: the LIN plug-in's settings record, kept in capture documents (format version 1),
// and the control ids of its settings dialog. The export choices are not in the record; the
// export file counter lives only in memory. Its settings are declared in LinPlug.cpp.
#include "SerialWords.h"
#include "framework/DeclaredSettings.h"

inline constexpr int kLinSettingsVersion = 1;

enum LinTriggerKind { kLinTriggerBreak = 0, kLinTriggerSync = 1, kLinTriggerId = 2 };

namespace lin_ids {
constexpr UINT kBaudRate = 4021, kBus = 4003, kRowName = 4013, kPosition = 4005;
constexpr UINT kHex = 4004, kDecimal = 4006, kAscii = 4007;
constexpr UINT kBreakColour = 4017, kSyncFieldColour = 4018, kIdColour = 4019, kDataColour = 4011, kCheckColour = 4020,
               kStartColour = 4008, kStopColour = 4009;
constexpr UINT kSaveToFile = 4023, kSavePath = 4000, kBrowse = 4024;
}  // namespace lin_ids

class CLinSettings {
public:
    int baudRate = 19200;
    int busIndex = 0;
    int rowPosition = 0;  // busIndex, plus 1 after the bus
    CString rowName = "LIN";
    int displayFormat = 0;
    int breakColour = 0x0000FF;
    int syncFieldColour = 0xFF0000;
    int idColour = 0x00FFFF;
    int dataColour = 0x00FF00;
    int checkColour = 0xFF0000;
    int startColour = 0x0000FF;
    int stopColour = 0xFFFFFF;
    int triggerKind = kLinTriggerBreak;
    CString triggerIdText = "0x01";
    int reserved1 = 0;
    int reserved2 = 0;
    int saveToFile = 0;
    CString savePath = DefaultSavePath();
    int fileCounter = 0;  // appended to the export's name; memory only

    static CString DefaultSavePath();
    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 1; loading reads version 1 only, or returns FALSE and leaves the
    // record as it was.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};

// Why the record cannot be decoded or triggered on (a bit rate of 0 or below); empty when it can.
inline CString LinSettingsProblem(const CLinSettings& settings, int language)
{
    return BaudRateProblem(settings.baudRate, language);
}
