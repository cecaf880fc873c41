#pragma once
// CAliasSettings: the value-alias plug-in's settings record, kept in capture documents (format
// version 1): the bus, the row, how values without an alias show, and the alias table as its XML
// text with the lookup compiled from it. The control ids of its settings dialog.
#include "AliasTable.h"
#include "framework/DeclaredSettings.h"

inline constexpr int kAliasSettingsVersion = 1;

namespace alias_ids {
constexpr UINT kHex = 4001, kDecimal = 4002, kAscii = 4003, kBus = 4004, kPosition = 4005, kEditTable = 4006,
               kName = 4008, kShowUnaliased = 4017;
}  // namespace alias_ids

class CAliasSettings {
public:
    int busIndex = 1;
    int rowPosition = 0;
    CString rowName = "BUS";
    int displayFormat = 0;
    int showUnaliased = 0;
    CString tableText;
    CAliasLookup lookup;  // compiled from tableText; not stored

    static const DeclaredSettings& Declared();
    static const CSettingsFields& Fields() { return Declared().fields; }
    static const SetupForm& Form() { return Declared().form; }
    // The lookup anew from the table text.
    void RebuildLookup();
    // Storing writes version 1; loading reads version 1 with its fields in range and a table text
    // of at most kMaxAliasTextBytes, rebuilds the lookup, or returns FALSE and leaves the record.
    BOOL Serialize(CArchive& ar);
};
