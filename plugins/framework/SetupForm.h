#pragma once
// A plug-in's settings dialog described as rows: each row names its control ids, its texts in
// both languages and the settings fields it edits (by their names in the record's field list).
// From the rows the kit makes both language templates, the data exchange, the enable rules, the
// bus and row-position lists and the CSV browse button; the dialog edits a copy of the record.
#include <functional>
#include <vector>

#include "ILogicPlug.h"
#include "framework/SettingsFields.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"

class CComboBox;

struct LanguageText {
    const char* chinese = "";
    const char* english = "";
    const char* For(int language) const { return language == kPlugLanguageChinese ? chinese : english; }
};
// A text that is the same in both languages.
inline LanguageText SameText(const char* text) { return {text, text}; }

enum class SetupRowKind {
    Group,          // a titled frame around the rows after it, up to the next group
    Bus,            // a drop-down of the capture's buses: the field is the bus index
    OptionalBus,    // the same with a "none" entry first: 0 none, n bus n - 1
    Choice,         // a drop-down of fixed items: the field is the item's index
    Number,         // an editable drop-down listing listFrom..listTo (or its items): the field's number
    Check,          // a check box: the field 0 or 1; enables follow it
    Radio,          // radio buttons side by side: the field is the button's index
    Output,         // a decoded row: used, data bus, name, position (before/after the bus), colour;
                    // without a used field (id 0, field null) the row is always shown
    CsvPath,        // save-to-file check, the path and its browse button
    DisplayFormat,  // hexadecimal, decimal, character
    Text,           // an edit for a text field
    Position,       // a row position before or after one of several buses: entry k is bus k / 2, after
                    // when k is odd; fields: the position, then the buses' fields
    Colours,        // colour buttons with their labels, four a line
};

struct SetupRow {
    SetupRowKind kind = SetupRowKind::Group;
    LanguageText label;               // the row's label, the group title or the check's text
    std::vector<UINT> ids;            // the row's controls, in the order its kind names them
    std::vector<const char*> fields;  // the settings fields they edit, in the same order
    std::vector<LanguageText> items;  // Choice and Radio: the items; OptionalBus: the "none" text
    std::vector<UINT> enables;        // Check: the controls enabled while it is ticked
    int listFrom = 0;                 // Number: the values its drop-down lists
    int listTo = -1;
    bool clamp = false;             // Number: a value outside the field's range is brought into it, not refused
    const char* extension = "csv";  // CsvPath: the file type the browse dialog offers
    bool stripExtension = false;    // CsvPath: the path is kept without it (the export adds it)
};

SetupRow GroupRow(LanguageText title);
SetupRow BusRow(LanguageText label, UINT id, const char* field);
SetupRow OptionalBusRow(LanguageText label, UINT id, const char* field, LanguageText none);
SetupRow ChoiceRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> items);
SetupRow NumberRow(LanguageText label, UINT id, const char* field, int listFrom, int listTo);
// An editable drop-down listing the given values; a typed value outside the field's range is
// refused on OK with the platform's message.
SetupRow ListNumberRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> values);
// The same, but on OK a typed value outside the field's range becomes the nearest end of the range.
SetupRow ClampedNumberRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> values);
SetupRow CheckRow(LanguageText text, UINT id, const char* field, std::vector<UINT> enables = {});
SetupRow RadioRow(LanguageText label, std::vector<UINT> ids, const char* field, std::vector<LanguageText> texts);
// ids: used, bus, name, position, colour; fields: used, bus, name, position, colour.
SetupRow OutputRow(std::vector<UINT> ids, std::vector<const char*> fields);
// ids: check, path, browse; fields: save, path.
SetupRow CsvRow(LanguageText checkText, std::vector<UINT> ids, std::vector<const char*> fields,
                const char* extension = "csv");
// The same for an export that adds the extension itself: a chosen file's extension (any case) is
// taken off the path, so that the file chosen is the file written.
SetupRow BaseNameRow(LanguageText checkText, std::vector<UINT> ids, std::vector<const char*> fields,
                     const char* extension);
SetupRow TextRow(LanguageText label, UINT id, const char* field);
// entries: "before bus 0", "after bus 0", "before bus 1", ...; busFields: the buses in that order.
SetupRow PositionRow(LanguageText label, UINT id, const char* positionField, std::vector<const char*> busFields,
                     std::vector<LanguageText> entries);
SetupRow ColoursRow(std::vector<UINT> ids, std::vector<const char*> fields, std::vector<LanguageText> labels);
// ids: hexadecimal, decimal, character.
SetupRow DisplayFormatRow(std::vector<UINT> ids, const char* field);

// A bus the decoder reads: the field holding its index, how many channels it must have, and,
// for a bus in use only sometimes, the field that says so (or an optional-bus field, 0 = none).
struct BusRole {
    LanguageText role;  // what the bus is for, in the reasons ("clock", ...)
    const char* field = "";
    int channels = 1;
    const char* usedField = nullptr;  // a check field: the bus counts only while it is 1
    bool optional = false;            // an OptionalBus field: 0 none, n bus n - 1
};

struct SetupForm {
    LanguageText caption;
    std::vector<SetupRow> rows;
    std::vector<BusRole> buses;
    // A check of the whole record beyond its fields' ranges, run on OK: FALSE keeps the dialog open
    // with the reason shown. Optional.
    std::function<BOOL(const void* record, int language, CString* why)> check = nullptr;
    // Fills lists the kit leaves empty (choice and position rows without items) from the capture
    // info, when a plug-in has its own way of listing them. Optional.
    std::function<void(const PlugCaptureInfo* info, int language, const std::function<CComboBox&(UINT id)>& combo)>
        fillLists = nullptr;
};

// The templates of both languages (chineseId, chineseId | 1), laid out row by row.
void RegisterSetupForm(HINSTANCE module, UINT chineseId, const SetupForm& form, const CSettingsFields& fields);

// Whether every bus role of the form is in the capture's bus list with its channel count. FALSE
// with the reason (which bus, what is wrong) in the language given.
BOOL CheckBusRoles(const SetupForm& form, const CSettingsFields& fields, const void* record, const PlugBusArray* buses,
                   int language, CString* why);
// The bus index a role reads now, or -1 while the role is not in use.
int RoleBusIndex(const BusRole& role, const CSettingsFields& fields, const void* record);
