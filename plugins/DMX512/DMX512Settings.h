#pragma once
// CDmx512Settings: the DMX512 plug-in's settings record, kept in capture documents (format
// version 1, the only one read), and the control ids of its settings dialog. Its settings are
// declared in DMX512Plug.cpp.
#include "framework/DeclaredSettings.h"

inline constexpr int kDmx512SettingsVersion = 1;

enum Dmx512Polarity { kDmxDataPlus = 0, kDmxDataMinus };  // DATA-: the line is inverted

namespace dmx512_ids {
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003, kBus = 4004, kDataPlus = 4005, kDataMinus = 4006,
               kPosition = 4007, kName = 4017;
constexpr UINT kBreakColour = 4008, kMabColour = 4009, kBeginColour = 4010, kDataColour = 4011, kEndColour = 4012,
               kBreakFrameColour = 4013, kStartFrameColour = 4014, kDataFrameColour = 4015;
}  // namespace dmx512_ids

class CDmx512Settings {
public:
    int bus = 0;
    int polarity = kDmxDataPlus;
    int position = 0;
    CString rowName = "DMX512";
    int displayFormat = 0;
    int breakColour = 0x0000FF;       // RGB 255, 0, 0
    int mabColour = 0xFF0000;         // RGB 0, 0, 255
    int beginColour = 0x00FFFF;       // RGB 255, 255, 0
    int dataColour = 0x00FF00;        // RGB 0, 255, 0
    int endColour = 0xFF00FF;         // RGB 255, 0, 255
    int breakFrameColour = 0x323296;  // RGB 150, 50, 50
    int startFrameColour = 0x963296;  // RGB 150, 50, 150
    int dataFrameColour = 0x329632;   // RGB 50, 150, 50

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    BOOL Serialize(CArchive& ar) { return SerializeFields(ar, *this); }
};
