#pragma once
// A plug-in's settings declared once: each setting gives its record field (name, member, range or
// choices), the place the record stores it and, inside the dialog row that edits it, its control.
// The record's field list (in the record's order) and the dialog's form are both derived from it:
//
//   const DeclaredSettings& CMySettings::Declared()
//   {
//       using S = CMySettings;
//       static const DeclaredSettings declared(
//           "my", 1, 1,
//           {
//               GroupRow({"总线设置", "Bus Setup"}),
//               Edits(BusRow(SameText("CLK"), kClock, nullptr), {Stored(0, BusField("clockBus", &S::clockBus))}),
//               Edits(CsvRow({"保存", "Save"}, {kSave, kPath, kBrowse}, {}),
//                     {Stored(2, BoolField("saveCsv", &S::saveCsv)), Stored(3, TextField("csvPath", &S::csvPath))}),
//           },
//           {Stored(1, IntField("frameNumber", &S::frameNumber, 0, 9))},  // settings no row edits
//           SetupForm{{"我的设置", "My Setup"}, {}, {{{"时钟", "clock"}, "clockBus", 1}}});
//       return declared;
//   }
//   const CSettingsFields& CMySettings::Fields() { return Declared().fields; }
//   const SetupForm& CMySettings::Form() { return Declared().form; }
//
// A row names a setting declared in another row (a bus a position row places its row beside, a
// bus role's field) by its name, as the form's rows always do.
#include <initializer_list>
#include <utility>
#include <vector>

#include "framework/SettingsFields.h"
#include "framework/SetupForm.h"

// A record field and its place in the record: 0 for the first field stored, 1 for the next, ...
struct Setting {
    int slot = 0;
    SettingsField field;
    bool none = false;  // a column of a row that edits no setting
};
inline Setting Stored(int slot, SettingsField field) { return {slot, std::move(field)}; }
// A column of a multi-field row (an output row's use check, its colour) that the plug-in lacks.
inline Setting NoSetting() { return {0, {}, true}; }

// A dialog row with the settings it edits. The settings fill the row's field names in order: each
// takes the row's next empty name (the builders' nullptr or an empty list), the rest are added
// after the names the row already has.
struct DeclaredRow {
    DeclaredRow(SetupRow setupRow) : row(std::move(setupRow)) {}  // a row that edits no setting
    SetupRow row;
    std::vector<Setting> settings;
};
DeclaredRow Edits(SetupRow row, std::vector<Setting> settings);

struct DeclaredSettings {
    // owner, version, oldest: as CSettingsFields takes them. `form` gives the caption, the bus
    // roles and any rules of the whole dialog; its rows come from `rows`. `unshown`: the settings
    // no dialog row edits (a trigger's, a tool's). The slots must number the settings 0, 1, ...
    // each once: anything else is a mistake in the declaration, traced and stopped at once.
    DeclaredSettings(const char* owner, int version, int oldest, std::vector<DeclaredRow> rows,
                     std::vector<Setting> unshown, SetupForm form);
    // The field list's loading rules (CSettingsFields), for a declaration made in one expression.
    DeclaredSettings& NewerLoadAsCurrent()
    {
        fields.NewerLoadAsCurrent();
        return *this;
    }
    DeclaredSettings& ShortRecordsLoad()
    {
        fields.ShortRecordsLoad();
        return *this;
    }
    CSettingsFields fields;
    SetupForm form;
};

// Rows or settings given in parts, joined in order: for a declaration that takes some of them from
// a helper several plug-ins share.
template <class T>
std::vector<T> Joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> joined;
    for (const std::vector<T>& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}
