#pragma once
// The settings the plug-ins on a CAN line (CAN, Busxfer) declare alike: the bus frequency, the
// line's bus with the decoded row's name and place, and whether the line is inverted. Their
// records keep the frequency, the bus, the position and the name first (slots 0 to 3); the
// inversion's slot is each record's own.
#include <vector>

#include "framework/DeclaredSettings.h"

inline constexpr int kCanLineMaxRowPosition = kMaxFieldBusIndex + 1;
inline constexpr int kCanLineFallbackFrequency = 1000;  // kbit/s: what the box shows empty or out of range

struct CanLineIds {
    UINT frequency, bus, rowName, position, invert;
};

// The rows under the bus group: the frequency (0 to maxFrequency kbit/s), the output row and the
// inversion check.
template <class S>
std::vector<DeclaredRow> CanLineRows(const CanLineIds& ids, int maxFrequency, int invertSlot)
{
    return {
        Edits(TypedRangeRow({"总线频率(K)", "Bus frequency (K)"}, ids.frequency, nullptr, kCanLineFallbackFrequency),
              // A record whose frequency lies outside the range is refused on load, as a tool's value is.
              {Stored(0, IntField("busFrequency", &S::busFrequency, 0, maxFrequency))}),
        Edits(WithPositionEntries(OutputRow({0, ids.bus, ids.rowName, ids.position, 0}, {}),
                                  {"在DATA总线上面", "Before DATA Bus"}, {"在DATA总线下面", "After DATA Bus"}),
              {NoSetting(), Stored(1, BusField("busIndex", &S::busIndex)), Stored(3, TextField("rowName", &S::rowName)),
               Stored(2, IntField("rowPosition", &S::rowPosition, 0, kCanLineMaxRowPosition)), NoSetting()}),
        Edits(CheckRow({"取反(高电平为0)", "Reverse"}, ids.invert, nullptr),
              {Stored(invertSlot, BoolField("invert", &S::invert))}),
    };
}

// The settings dialog's check of the whole record: the bus frequency must be above 0.
template <class S>
BOOL CheckCanLineFrequency(const void* record, int language, CString* why)
{
    if (static_cast<const S*>(record)->busFrequency > 0) return TRUE;
    *why = language == kPlugLanguageChinese ? "总线频率必须大于0。" : "The bus frequency must be above 0.";
    return FALSE;
}
