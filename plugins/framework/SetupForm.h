#pragma once
// A plug-in's settings dialog described as rows: each row names its control ids, its texts in
// both languages and the settings fields it edits (by their names in the record's field list).
// From the rows the kit makes both language templates, the data exchange, the enable rules, the
// bus and row-position lists and the CSV browse button; the dialog edits a copy of the record.
#include <functional>
#include <utility>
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
    Text,           // an edit box, or an editable drop-down of suggestions: the field's text
    Check,          // a check box: the field 0 or 1; enables follow it
    Radio,          // radio buttons side by side: the field is the button's index
    Output,         // a decoded row: used, data bus, name, position (before/after the bus), colour
    Colours,        // labelled colour buttons, four a line, each bound to a colour field
    CsvPath,        // save-to-file check, the path and its browse button
    DisplayFormat,  // hexadecimal, decimal, character
    Colour,         // a colour button: the field's colour
    Location,       // "before/after <bus>": fields[0] the bus, the others row positions set to it (+1)
    Position,       // a row position before or after one of several buses: entry k is bus k / 2, after
                    // when k is odd; fields: the position, then the buses' fields
    Button,         // a push button whose action edits the dialog's record (a table editor)
};

class CWnd;

struct SetupRow {
    SetupRowKind kind = SetupRowKind::Group;
    LanguageText label = {};               // the row's label, the group title or the check's text
    std::vector<UINT> ids = {};            // the row's controls, in the order its kind names them
    std::vector<const char*> fields = {};  // the settings fields they edit, in the same order
    std::vector<LanguageText> items = {};  // Choice, Radio: the items; Text: suggestions; OptionalBus: "none"
    std::vector<UINT> enables = {};        // Check: the controls enabled while it is ticked
    // Choice, Radio: the controls disabled while the choice is at a value (enabled otherwise).
    std::vector<std::pair<int, std::vector<UINT>>> disables = {};
    int listFrom = 0;  // Number: the values its drop-down lists
    int listTo = -1;
    bool clamp = false;             // Number: a value outside the field's range is brought into it, not refused
    const char* extension = "csv";  // CsvPath: the file type the browse dialog offers
    LanguageText appendText = {};   // CsvPath: the append check's text
    std::vector<int> values = {};   // Choice: the value each item stores (empty: its index)
    // Button: what a click does, on the record the dialog edits (its own dialog as the parent).
    std::function<void(CWnd* dialog, void* record, int language)> action = nullptr;
    bool stripExtension = false;  // CsvPath: the path is kept without it (the export adds it)
    UINT labelId = 0;             // the label's control id, for a label whose text changes (0: a plain static)
    // Choice, Radio: while the choice is at `value`, control `id` (a label) reads `text`.
    struct Relabel {
        int value;
        UINT id;
        LanguageText text;
    };
    std::vector<Relabel> relabels = {};
    // Choice: controls shown only while the choice is at the value (hidden otherwise).
    std::vector<std::pair<int, std::vector<UINT>>> showsOnly = {};
    bool nameFollowsBus = false;   // Output: choosing a bus names the row after it
    bool besidePrevious = false;   // in the right half of the line of the row before it (Beside)
    LanguageText browseText = {};  // CsvPath: the browse button's text (empty: the kit's)
    // Output, Location: the two position entries ("before", "after") in the plug-in's own words,
    // where "%s" stands for the chosen bus's name; empty: "Before <bus>" / "After <bus>".
    std::vector<LanguageText> positionEntries = {};
    // Output: the titles over the bus, name, position and colour columns (empty: the kit's).
    std::vector<LanguageText> columnTitles = {};
    // Output: the position column's width in pixels, where the row's own entries need more than
    // the kit's column (0: the kit's); the columns after it move right and the dialog widens.
    int positionWidth = 0;
    // Number: the typed text is kept within the field's range as it is typed (0 shows as an empty
    // box); an empty box on OK, or a stored value outside the range, reads as `fallback`.
    bool clampWhileTyping = false;
    int fallback = 0;
};

SetupRow GroupRow(LanguageText title);
SetupRow BusRow(LanguageText label, UINT id, const char* field);
SetupRow OptionalBusRow(LanguageText label, UINT id, const char* field, LanguageText none);
SetupRow ChoiceRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> items,
                   std::vector<std::pair<int, std::vector<UINT>>> disables = {});
// A choice whose items store the given values; a stored value that no item has shows the last item.
SetupRow ChoiceValuesRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> items,
                         std::vector<int> values);
SetupRow NumberRow(LanguageText label, UINT id, const char* field, int listFrom, int listTo);
// A text field typed by the user; with suggestions an editable drop-down lists them.
SetupRow TextRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> suggestions = {});
// An editable drop-down listing the given values; a typed value outside the field's range is
// refused on OK with the platform's message.
SetupRow ListNumberRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> values);
// A number box kept within the field's range while it is typed in, 0 shown as an empty box; an
// empty box on OK, or a stored value outside the range, is `fallback`.
SetupRow TypedRangeRow(LanguageText label, UINT id, const char* field, int fallback);
// The same, but on OK a typed value outside the field's range becomes the nearest end of the range.
SetupRow ClampedNumberRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> values);
SetupRow CheckRow(LanguageText text, UINT id, const char* field, std::vector<UINT> enables = {});
// Without a label the radios start at the row's left edge.
SetupRow RadioRow(LanguageText label, std::vector<UINT> ids, const char* field, std::vector<LanguageText> texts);
// ids: used, bus, name, position, colour; fields: used, bus, name, position, colour. A row that is
// always shown has used id 0 and used field null; a row without a colour of its own, colour id 0
// and colour field null; a row whose place the plug-in sets, position id 0 and position field null.
// `enables`: controls of other rows that belong to this output and follow its "used" check.
SetupRow OutputRow(std::vector<UINT> ids, std::vector<const char*> fields, std::vector<UINT> enables = {});
// The same with its "used" check named (which of the plug-in's outputs the row is).
SetupRow OutputRow(LanguageText used, std::vector<UINT> ids, std::vector<const char*> fields,
                   std::vector<UINT> enables = {});
// An output or location row whose position entries are the plug-in's own ("Before DATA Bus",
// "After DATA Bus"), and, for an output row, whose column titles are (bus, name, position, colour).
// An output row whose entries are too long for the kit's position column gives the column's width
// (a closed list shows its choice beside the arrow only); 0 keeps the kit's.
SetupRow WithPositionEntries(SetupRow row, LanguageText before, LanguageText after, int positionWidth = 0);
SetupRow WithColumnTitles(SetupRow outputRow, std::vector<LanguageText> titles);
// A check, choice, number or text row put in the right half of the line of the row before it
// (whose field then ends at the middle), for dialogs that would not fit the screen one row a line.
SetupRow Beside(SetupRow row);
// Up to four colour buttons on one line, each with its label.
SetupRow ColoursRow(std::vector<LanguageText> labels, std::vector<UINT> ids, std::vector<const char*> fields);
// ids: check, path, browse[, append check]; fields: save, path[, append]. With the append check
// the export adds to an existing file instead of replacing it.
SetupRow CsvRow(LanguageText checkText, std::vector<UINT> ids, std::vector<const char*> fields,
                const char* extension = "csv", LanguageText appendText = {});
// The same with a label before the buttons (each button after its name).
SetupRow ColoursRow(LanguageText label, std::vector<UINT> ids, std::vector<const char*> fields,
                    std::vector<LanguageText> names);
// A button whose action edits the dialog's record: Cancel of the dialog undoes it too.
SetupRow ButtonRow(LanguageText text, UINT id, std::function<void(CWnd* dialog, void* record, int language)> action);
// The same for an export that adds the extension itself: a chosen file's extension (any case) is
// taken off the path, so that the file chosen is the file written.
SetupRow BaseNameRow(LanguageText checkText, std::vector<UINT> ids, std::vector<const char*> fields,
                     const char* extension);
// entries: "before bus 0", "after bus 0", "before bus 1", ...; busFields: the buses in that order.
SetupRow PositionRow(LanguageText label, UINT id, const char* positionField, std::vector<const char*> busFields,
                     std::vector<LanguageText> entries);
SetupRow ColoursRow(std::vector<UINT> ids, std::vector<const char*> fields, std::vector<LanguageText> labels);
// ids: hexadecimal, decimal, character.
SetupRow DisplayFormatRow(std::vector<UINT> ids, const char* field);
// The same with the plug-in's own label and button texts.
SetupRow DisplayFormatRow(std::vector<UINT> ids, const char* field, LanguageText label,
                          std::vector<LanguageText> texts);
// A CSV row whose browse button has the plug-in's own text.
SetupRow WithBrowseText(SetupRow csvRow, LanguageText browseText);
SetupRow ColourRow(LanguageText label, UINT id, const char* field);
// One choice placing several output rows beside one bus: busField, then the position fields.
SetupRow LocationRow(LanguageText label, UINT id, std::vector<const char*> busThenPositions);

inline constexpr int kAnyBusWidth = 0;
inline constexpr int kMaxAnyBusWidth = 32;  // a value the bus reader composes into 32 bits

// A bus the decoder reads: the field holding its index, how many channels it must have, and,
// for a bus in use only sometimes, the field that says so (or an optional-bus field, 0 = none).
struct BusRole {
    LanguageText role;  // what the bus is for, in the reasons ("clock", ...)
    const char* field = "";
    int channels = 1;                 // kAnyBusWidth: 1 to kMaxAnyBusWidth
    const char* usedField = nullptr;  // the bus counts only while this field is not `unusedWhen`
    bool optional = false;            // an OptionalBus field: 0 none, n bus n - 1
    int unusedWhen = 0;               // the used field's value that leaves the bus out (a check's 0)
};

// The plug-ins' shared tooltip texts (the same in both languages where the dialogs show them).
namespace kit_tips {
inline constexpr char kClockBus[] = "请选择时钟信号总线";
inline constexpr char kDataBus[] = "请选择数据信号总线";
inline constexpr char kRowName[] = "请输入虚拟总线的名称";
inline constexpr char kRowPosition[] = "请选择虚拟总线的显示位置";
inline constexpr char kDisplayFormat[] = "请选择分析后数据显示类型";
inline constexpr char kTyped[] = "这是手写输入";  // over a box the user types into
}  // namespace kit_tips

// A control's tooltip; a language whose text is empty shows none.
struct ControlTip {
    UINT id;
    LanguageText text;
};

struct SetupForm {
    LanguageText caption;
    std::vector<SetupRow> rows = {};
    std::vector<BusRole> buses = {};
    // A check of the whole record beyond its fields' ranges, run on OK: FALSE keeps the dialog open
    // with the reason shown. Optional.
    std::function<BOOL(const void* record, int language, CString* why)> check = nullptr;
    // Fills lists the kit leaves empty (choice and position rows without items) from the capture
    // info, when a plug-in has its own way of listing them. Optional.
    std::function<void(const PlugCaptureInfo* info, int language, const std::function<CComboBox&(UINT id)>& combo)>
        fillLists = nullptr;
    std::vector<ControlTip> tips = {};  // shown when the mouse rests on the controls
    // Controls disabled while a condition on several fields holds, after the rows' own rules.
    struct EnableRule {
        std::function<bool(const void* record)> disabledWhen;
        std::vector<UINT> ids;
    };
    std::vector<EnableRule> enableRules = {};
};

// The templates of both languages (chineseId, chineseId | 1), laid out row by row.
void RegisterSetupForm(HINSTANCE module, UINT chineseId, const SetupForm& form, const CSettingsFields& fields);
// The same under ids of the plug-in's own.
void RegisterSetupForm(HINSTANCE module, UINT chineseId, UINT englishId, const SetupForm& form,
                       const CSettingsFields& fields);

// Whether every bus role of the form is in the capture's bus list with its channel count. FALSE
// with the reason (which bus, what is wrong) in the language given.
BOOL CheckBusRoles(const SetupForm& form, const CSettingsFields& fields, const void* record, const PlugBusArray* buses,
                   int language, CString* why);
// The bus index a role reads now, or -1 while the role is not in use.
int RoleBusIndex(const BusRole& role, const CSettingsFields& fields, const void* record);
