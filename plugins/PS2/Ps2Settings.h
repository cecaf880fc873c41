#pragma once
// CPs2Settings: the PS2 plug-in's settings record, kept in capture documents (format version 2;
// version 1 records, without the three frame colours, load too), and the control ids of its
// dialogs. Its settings are declared in Ps2Plug.cpp.
#include "framework/DeclaredSettings.h"
#include "platform/core/Paths.h"

inline constexpr int kPs2SettingsVersion = 2;

enum Ps2TriggerMode { kPs2TriggerToDevice = 0, kPs2TriggerToHost = 1, kPs2TriggerBoth = 2 };

namespace ps2_ids {
// Settings dialog (4000 Chinese, 4001 English).
constexpr UINT kClock = 4002, kData = 4003, kName = 4013, kPosition = 4005, kHex = 4004, kDecimal = 4006;
constexpr UINT kAscii = 4007, kExport = 4021, kAppend = 4022, kExportPath = 4000, kBrowse = 4023;
// Colours: START, DATA, parity, STOP, ACK, then the host-to-device, device-to-host and error frames.
constexpr UINT kColours[] = {4008, 4011, 4010, 4009, 4012, 4016, 4015, 4014};
}  // namespace ps2_ids

class CPs2Settings {
public:
    int clockBus = 0;
    int dataBus = 1;
    int rowPosition = 0;
    CString rowName = "PS2";
    int displayFormat = 0;
    int startColour = 0x0000FF;
    int dataColour = 0x00FF00;
    int parityColour = 0xFF0000;
    int stopColour = 0xFF00FF;
    int ackColour = 0x00FFFF;
    int triggerMode = kPs2TriggerBoth;
    CString triggerData;
    int toDeviceColour = 0x329632;
    int toHostColour = 0x963296;
    int errorFrameColour = 0x323296;
    int exportOn = 0;  // the export fields are not archived
    int exportAppend = 0;
    CString exportPath = vyn::DefaultDocumentPath("PS2.xls");

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // Storing writes version 2; loading reads version 1 and later (a later one as version 2), or
    // returns FALSE and leaves the record as it was when a field is out of range. A record that
    // ends early keeps the fields it holds.
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
