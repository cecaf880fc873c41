/*
 * Turns a settings dialog described as data into dialog templates and checks the buses that its
 * record names. The row builders only fill SetupRow values and place nothing. CTemplateWriter then
 * walks a form's rows once from top to bottom, moving a vertical cursor as it adds controls, and
 * RegisterSetupForm does this for each of the two languages. Separately, RoleBusIndex reads a bus
 * index out of the record through the field list, and CheckBusRoles compares that index with the
 * capture's buses before the settings are accepted.
 */
#include "framework/SetupForm.h"

#include <algorithm>
#include <array>

#include "framework/PlacedControl.h"
#include "platform/ui/Resources.h"

using namespace vyn::ui;

// This and the builders below fill SetupRow by position: kind, label, ids, fields, items.
// Reordering those first five members would put the values into the wrong ones, or fail to
// compile.
SetupRow GroupRow(LanguageText title) { return {SetupRowKind::Group, title}; }

SetupRow BusRow(LanguageText label, UINT id, const char* field) { return {SetupRowKind::Bus, label, {id}, {field}}; }

SetupRow OptionalBusRow(LanguageText label, UINT id, const char* field, LanguageText none)
{
    // The "none" text becomes the only entry of items; the bus names are not known yet when the
    // row is described.
    return {SetupRowKind::OptionalBus, label, {id}, {field}, {none}};
}

SetupRow ChoiceRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> items,
                   std::vector<std::pair<int, std::vector<UINT>>> disables)
{
    SetupRow row{SetupRowKind::Choice, label, {id}, {field}, std::move(items)};
    // Set by name because enables stands between items and disables in SetupRow.
    row.disables = std::move(disables);
    return row;
}

SetupRow ChoiceValuesRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> items,
                         std::vector<int> values)
{
    SetupRow row = ChoiceRow(label, id, field, std::move(items));
    // values runs parallel to items, and nothing here compares their lengths, so the caller must
    // give one value for each item.
    row.values = std::move(values);
    return row;
}

SetupRow NumberRow(LanguageText label, UINT id, const char* field, int listFrom, int listTo)
{
    SetupRow row{SetupRowKind::Number, label, {id}, {field}};
    row.listFrom = listFrom;
    row.listTo = listTo;
    return row;
}

SetupRow TextRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> suggestions)
{
    return {SetupRowKind::Text, label, {id}, {field}, std::move(suggestions)};
}

SetupRow ListNumberRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> values)
{
    // listFrom and listTo keep their defaults 0 and -1, an empty range, so the entries come from
    // items alone.
    return {SetupRowKind::Number, label, {id}, {field}, std::move(values)};
}

SetupRow TypedRangeRow(LanguageText label, UINT id, const char* field, int fallback)
{
    // The range from 1 to 0 is empty, so the box has no numbers to offer and is meant for typing.
    SetupRow row = NumberRow(label, id, field, 1, 0);
    row.clampWhileTyping = true;
    row.fallback = fallback;
    return row;
}

SetupRow ClampedNumberRow(LanguageText label, UINT id, const char* field, std::vector<LanguageText> values)
{
    SetupRow row = ListNumberRow(label, id, field, std::move(values));
    // This flag is the only difference from ListNumberRow.
    row.clamp = true;
    return row;
}

SetupRow CheckRow(LanguageText text, UINT id, const char* field, std::vector<UINT> enables)
{
    SetupRow row{SetupRowKind::Check, text, {id}, {field}};
    row.enables = std::move(enables);
    return row;
}

SetupRow RadioRow(LanguageText label, std::vector<UINT> ids, const char* field, std::vector<LanguageText> texts)
{
    // ids and texts are paired by index; a button without a text is still created, with an empty
    // caption.
    return {SetupRowKind::Radio, label, std::move(ids), {field}, std::move(texts)};
}

SetupRow OutputRow(std::vector<UINT> ids, std::vector<const char*> fields, std::vector<UINT> enables)
{
    // The ids must follow the order of kOutputColumns, since Output picks each control's kind and
    // width by its position in the list.
    SetupRow row{SetupRowKind::Output, {"使用", "Enable"}, std::move(ids), std::move(fields)};
    row.enables = std::move(enables);
    return row;
}

SetupRow OutputRow(LanguageText used, std::vector<UINT> ids, std::vector<const char*> fields, std::vector<UINT> enables)
{
    SetupRow row = OutputRow(std::move(ids), std::move(fields), std::move(enables));
    row.label = used;
    return row;
}

SetupRow Beside(SetupRow row)
{
    // The row arrives by value, so only this copy is marked. RightHalf decides by the row's kind
    // whether the mark has any effect.
    row.besidePrevious = true;
    return row;
}

SetupRow WithPositionEntries(SetupRow row, LanguageText before, LanguageText after, int positionWidth)
{
    row.positionEntries = {before, after};
    // OutputColumns and FormWidth take this as a minimum, so a width below the standard 160
    // changes nothing.
    row.positionWidth = positionWidth;
    return row;
}

SetupRow WithColumnTitles(SetupRow outputRow, std::vector<LanguageText> titles)
{
    // Only the first output row of a group writes the titles, so titles set on a later row of the
    // same group are not shown.
    outputRow.columnTitles = std::move(titles);
    return outputRow;
}

SetupRow ColoursRow(std::vector<LanguageText> labels, std::vector<UINT> ids, std::vector<const char*> fields)
{
    // The empty label makes Colours start at the row's left edge and use the whole width.
    return {SetupRowKind::Colours, {}, std::move(ids), std::move(fields), std::move(labels)};
}

SetupRow CsvRow(LanguageText checkText, std::vector<UINT> ids, std::vector<const char*> fields, const char* extension,
                LanguageText appendText)
{
    // Csv reads the first three ids without checking, so check, path and browse must all be given;
    // a fourth id adds the append check on a second line.
    SetupRow row{SetupRowKind::CsvPath, checkText, std::move(ids), std::move(fields)};
    row.extension = extension;
    row.appendText = appendText;
    return row;
}

SetupRow ColoursRow(LanguageText label, std::vector<UINT> ids, std::vector<const char*> fields,
                    std::vector<LanguageText> names)
{
    return {SetupRowKind::Colours, label, std::move(ids), std::move(fields), std::move(names)};
}

SetupRow ButtonRow(LanguageText text, UINT id, std::function<void(CWnd* dialog, void* record, int language)> action)
{
    // The row has no fields: what the button changes is up to its action, which receives the whole
    // record.
    SetupRow row{SetupRowKind::Button, text, {id}};
    row.action = std::move(action);
    return row;
}

SetupRow BaseNameRow(LanguageText checkText, std::vector<UINT> ids, std::vector<const char*> fields,
                     const char* extension)
{
    SetupRow row = CsvRow(checkText, std::move(ids), std::move(fields), extension);
    row.stripExtension = true;
    return row;
}

SetupRow PositionRow(LanguageText label, UINT id, const char* positionField, std::vector<const char*> busFields,
                     std::vector<LanguageText> entries)
{
    // The position field goes first, so bus n is at fields[n + 1]. With two buses, entry 3 means
    // after bus 1 (3 / 2 = 1, odd), whose field is fields[2].
    std::vector<const char*> fields{positionField};
    fields.insert(fields.end(), busFields.begin(), busFields.end());
    return {SetupRowKind::Position, label, {id}, std::move(fields), std::move(entries)};
}

SetupRow ColoursRow(std::vector<UINT> ids, std::vector<const char*> fields, std::vector<LanguageText> labels)
{
    return {SetupRowKind::Colours, {}, std::move(ids), std::move(fields), std::move(labels)};
}

SetupRow DisplayFormatRow(std::vector<UINT> ids, const char* field)
{
    return {SetupRowKind::DisplayFormat,
            {"显示格式", "Display"},
            std::move(ids),
            {field},
            {{"十六进制", "Hex"}, {"十进制", "Decimal"}, {"字符", "ASCII"}}};
}

SetupRow DisplayFormatRow(std::vector<UINT> ids, const char* field, LanguageText label, std::vector<LanguageText> texts)
{
    return {SetupRowKind::DisplayFormat, label, std::move(ids), {field}, std::move(texts)};
}

SetupRow WithBrowseText(SetupRow csvRow, LanguageText browseText)
{
    // Csv tests only the Chinese text to see whether a text of its own was given, so both
    // languages should be filled in.
    csvRow.browseText = browseText;
    return csvRow;
}

SetupRow ColourRow(LanguageText label, UINT id, const char* field)
{
    return {SetupRowKind::Colour, label, {id}, {field}};
}

SetupRow LocationRow(LanguageText label, UINT id, std::vector<const char*> busThenPositions)
{
    return {SetupRowKind::Location, label, {id}, std::move(busThenPositions)};
}

namespace {

// Layout in pixels: one line per row, labels in a column of their own.
constexpr int kWidth = 640;  // wider only for an output row's wider position column
constexpr int kMargin = 12;
constexpr int kGroupInset = 10;
// The tallest control is a button of 26 pixels, which leaves 6 pixels free between lines.
constexpr int kLineHeight = 32;
constexpr int kGroupTitleHeight = 22;
constexpr int kLabelWidth = 150;
constexpr int kFieldWidth = 240;
constexpr int kFieldHeight = 24;
constexpr int kTextHeight = 20;
// The distance from one radio to the next; each button but the last is kGap narrower.
constexpr int kRadioWidth = 120;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr int kGap = 6;
constexpr int kColoursPerLine = 4;
constexpr int kColourButtonWidth = 50;
// The columns of an output row: use, bus, name, position, colour.
constexpr int kOutputColumns[] = {80, 150, 120, 160, 50};
// Index of the 160 pixel entry in kOutputColumns; it must move with that entry if the columns are
// reordered.
constexpr size_t kPositionColumn = 3;

// The row's columns: the kit's, with the position column as wide as the row asks.
std::array<int, std::size(kOutputColumns)> OutputColumns(const SetupRow& row)
{
    // A copy, because the shared widths are constant and only this row's position column may grow.
    auto columns = std::to_array(kOutputColumns);
    columns[kPositionColumn] = std::max(columns[kPositionColumn], row.positionWidth);
    return columns;
}

// The dialog's width: the kit's, or wider by what an output row's position column adds, so that
// the columns after it keep their widths.
int FormWidth(const SetupForm& form)
{
    // Starting at 0 keeps the dialog from shrinking. A position width of 220 adds 220 - 160 = 60,
    // giving a dialog of 700 pixels.
    int extra = 0;
    for (const SetupRow& row : form.rows)
        if (row.kind == SetupRowKind::Output)
            extra = std::max(extra, row.positionWidth - kOutputColumns[kPositionColumn]);
    return kWidth + extra;
}

// Holds the state of one layout pass: the template so far, the cursor m_y and the open group.
// Write does not reset any of it, so each form and language needs a new writer.
class CTemplateWriter {
public:
    explicit CTemplateWriter(int language) : m_language(language) {}

    DialogTemplate Write(const SetupForm& form)
    {
        // Must come before any row is placed, because frames, right-hand fields and buttons are
        // measured from the right edge.
        m_width = FormWidth(form);
        m_template.caption = form.caption.For(m_language);
        bool outputHeader = false;
        for (const SetupRow& row : form.rows) {
            if (row.kind == SetupRowKind::Group) outputHeader = false;  // each group has its own
            // The header is written just before the group's first output row and takes its columns
            // from that row, so later rows should share its column layout.
            if (row.kind == SetupRowKind::Output && !outputHeader) {
                OutputHeader(row);
                outputHeader = true;
            }
            // RightHalf shortens the control added last, so a first row marked as beside gets a
            // line of its own.
            if (row.besidePrevious && !m_template.controls.empty())
                RightHalf(row);
            else
                Row(row);
        }
        // Gives the last frame its height and moves the cursor below it; without this the buttons
        // would overlap an unfinished group.
        CloseGroup();
        const int buttonsTop = m_y + kGap;
        // At the standard width OK starts at 640 - 12 - 180 - 6 = 442 and ends at 532, 6 pixels
        // before Cancel at 538.
        Add(IDOK, ControlKind::DefPushButton, m_language == kPlugLanguageChinese ? "确定" : "OK",
            m_width - kMargin - 2 * kButtonWidth - kGap, buttonsTop, kButtonWidth, kButtonHeight);
        Add(IDCANCEL, ControlKind::PushButton, m_language == kPlugLanguageChinese ? "取消" : "Cancel",
            m_width - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
        m_template.width = m_width;
        m_template.height = buttonsTop + kButtonHeight + kMargin;
        return m_template;
    }

private:
    void Add(UINT id, ControlKind kind, const char* text, int x, int y, int width, int height, DWORD style = 0)
    {
        m_template.controls.push_back(PlacedControl(id, kind, text, x, y, width, height, style));
    }
    // Gives 12 outside a group and 22 inside. It also serves as the inset from the right, so rows
    // in a group end at 640 - 22 = 618.
    int Left() const { return kMargin + (m_groupIndex >= 0 ? kGroupInset : 0); }

    void Label(const SetupRow& row)
    {
        // A label whose text changes later needs an id of its own, because all plain labels share
        // IDC_STATIC. The cursor stays where it is, so the field lands on the same line.
        Add(row.labelId != 0 ? row.labelId : IDC_STATIC, ControlKind::Static, row.label.For(m_language), Left(),
            m_y + 3, kLabelWidth, kTextHeight);
    }

    void Row(const SetupRow& row)
    {
        // Inside a group this is 22 + 150 + 6 = 178, the common left edge of the fields.
        const int field = Left() + kLabelWidth + kGap;
        switch (row.kind) {
        // Returns early because OpenGroup moves the cursor by the title's height, not by a full
        // line.
        case SetupRowKind::Group: OpenGroup(row.label.For(m_language)); return;
        case SetupRowKind::Bus:
        case SetupRowKind::OptionalBus:
        case SetupRowKind::Choice:
            Label(row);
            Add(row.ids[0], ControlKind::ComboDropList, "", field, m_y, kFieldWidth, kFieldHeight);
            break;
        case SetupRowKind::Number:
            Label(row);
            Add(row.ids[0], ControlKind::ComboEditable, "", field, m_y, kFieldWidth, kFieldHeight);
            break;
        case SetupRowKind::Location:
            Label(row);
            Add(row.ids[0], ControlKind::ComboDropList, "", field, m_y, kFieldWidth, kFieldHeight);
            break;
        case SetupRowKind::Text:
            Label(row);
            Add(row.ids[0], row.items.empty() ? ControlKind::Edit : ControlKind::ComboEditable, "", field, m_y,
                kFieldWidth, kFieldHeight);
            break;
        case SetupRowKind::Colour:
            Label(row);
            Add(row.ids[0], ControlKind::OwnerDrawButton, "", field, m_y, kOutputColumns[4] - kGap, kFieldHeight);
            break;
        case SetupRowKind::Check:
            // The check's text takes up both the label and the field column, 150 + 6 + 240 = 396
            // pixels.
            Add(row.ids[0], ControlKind::CheckBox, row.label.For(m_language), Left(), m_y,
                kLabelWidth + kGap + kFieldWidth, kTextHeight);
            break;
        case SetupRowKind::Radio:
        case SetupRowKind::DisplayFormat: Radios(row, field); break;
        case SetupRowKind::Output: Output(row); break;
        case SetupRowKind::Colours: Colours(row, field); break;
        case SetupRowKind::Button:
            Add(row.ids[0], ControlKind::PushButton, row.label.For(m_language), field, m_y, kFieldWidth, kButtonHeight);
            break;
        case SetupRowKind::CsvPath: Csv(row); break;
        case SetupRowKind::Position:
            Label(row);
            Add(row.ids[0], ControlKind::ComboDropList, "", field, m_y, kFieldWidth, kFieldHeight);
            break;
        }
        // The advance shared by all kinds except Group. Kinds that take several lines add only the
        // extra lines themselves and rely on this for the last one.
        m_y += kLineHeight;
    }

    // Radios after the row's label, or from the row's left edge when it has none.
    // The row after the middle of the line above; the field before it ends at the middle.
    void RightHalf(const SetupRow& row)
    {
        const bool halfRow = row.kind == SetupRowKind::Check || row.kind == SetupRowKind::Choice ||
                             row.kind == SetupRowKind::Number || row.kind == SetupRowKind::Text ||
                             row.kind == SetupRowKind::Bus || row.kind == SetupRowKind::OptionalBus;
        if (!halfRow) {  // a row that needs the whole line keeps its own
            Row(row);
            return;
        }
        const int half = m_width / 2;
        constexpr int kHalfLabelWidth = 110;
        // Goes back to the line of the previous row. This relies on that row having ended with a
        // full line advance, which a group title does not do.
        m_y -= kLineHeight;
        // The last control is the previous row's field. In a group it would end at 178 + 240 = 418
        // and is cut to 314; one that already ends earlier stays as it is. The reference must not
        // be used after the next Add, which may move the vector's elements.
        RECT& before = m_template.controls.back().rect;
        before.right = std::min(static_cast<int>(before.right), half - kGap);
        const int right = m_width - Left();
        if (row.kind == SetupRowKind::Check) {
            Add(row.ids[0], ControlKind::CheckBox, row.label.For(m_language), half, m_y, right - half, kTextHeight);
        } else {
            Add(row.labelId != 0 ? row.labelId : IDC_STATIC, ControlKind::Static, row.label.For(m_language), half,
                m_y + 3, kHalfLabelWidth, kTextHeight);
            // The same choice of control as in Row: numbers, and texts with suggestions, can be
            // both typed and picked.
            const bool editable =
                row.kind == SetupRowKind::Number || (row.kind == SetupRowKind::Text && !row.items.empty());
            const ControlKind kind = editable                         ? ControlKind::ComboEditable
                                     : row.kind == SetupRowKind::Text ? ControlKind::Edit
                                                                      : ControlKind::ComboDropList;
            // At the standard width the field starts at 320 + 110 + 6 = 436, and in a group it is
            // 618 - 436 = 182 pixels wide.
            const int field = half + kHalfLabelWidth + kGap;
            Add(row.ids[0], kind, "", field, m_y, right - field, kFieldHeight);
        }
        // Undoes the step back, so the next row starts below both halves.
        m_y += kLineHeight;
    }

    void Radios(const SetupRow& row, int x)
    {
        // The label is tested in the language being written, so a row labelled in only one
        // language is laid out differently in the other.
        if (*row.label.For(m_language) == '\0')
            x = Left();
        else
            Label(row);
        for (size_t i = 0; i < row.ids.size(); ++i) {
            // The last button may take the rest of the line: its text may be the longest.
            const int width = i + 1 == row.ids.size() ? m_width - Left() - x : kRadioWidth - kGap;
            // WS_GROUP on the first button starts a new radio group, so choosing here does not
            // clear the radios of an earlier row.
            Add(row.ids[i], ControlKind::RadioButton, i < row.items.size() ? row.items[i].For(m_language) : "", x, m_y,
                width, kTextHeight, i == 0 ? WS_GROUP : 0);
            x += kRadioWidth;
        }
    }

    void OutputHeader(const SetupRow& row)
    {
        const bool chinese = m_language == kPlugLanguageChinese;
        const char* titles[] = {"", chinese ? "数据总线" : "Data bus", chinese ? "名称" : "Name",
                                chinese ? "显示位置" : "Position", chinese ? "颜色" : "Colour"};
        // The use column keeps its empty title, so given titles start at index 1. At most four are
        // taken, and columns beyond the given ones keep the standard title.
        for (size_t i = 0; i < row.columnTitles.size() && i + 1 < std::size(titles); ++i)
            titles[i + 1] = row.columnTitles[i].For(m_language);
        const auto columns = OutputColumns(row);
        int x = Left();
        for (size_t i = 0; i < columns.size(); ++i) {
            // The last title may run on to the group's edge: a colour's name is wider than its button.
            const int width = i + 1 == columns.size() ? m_width - Left() - x : columns[i] - kGap;
            // A column that the row lacks gets no title, but x still moves on, so the other titles
            // stay above their controls.
            if (*titles[i] != '\0' && i < row.ids.size() && row.ids[i] != 0)
                Add(IDC_STATIC, ControlKind::Static, titles[i], x, m_y, width, kTextHeight);
            x += columns[i];
        }
        m_y += kTextHeight + 2;
    }

    void Output(const SetupRow& row)
    {
        // Parallel to kOutputColumns and to the row's ids; all three must keep the same order.
        const ControlKind kinds[] = {ControlKind::CheckBox, ControlKind::ComboDropList, ControlKind::Edit,
                                     ControlKind::ComboDropList, ControlKind::OwnerDrawButton};
        const auto columns = OutputColumns(row);
        int x = Left();
        // A row may give fewer ids than there are columns; the missing ones at the end count as
        // absent.
        for (size_t i = 0; i < columns.size() && i < row.ids.size(); ++i) {
            if (row.ids[i] == 0) {  // a column the row does not have
                // The space is kept, so the columns after it stay in line with the header and the
                // other rows.
                x += columns[i];
                continue;
            }
            const int height = kinds[i] == ControlKind::CheckBox ? kTextHeight : kFieldHeight;
            if (row.ids[i] != 0)
                Add(row.ids[i], kinds[i], i == 0 ? row.label.For(m_language) : "", x, m_y, columns[i] - kGap, height);
            x += columns[i];
        }
    }

    // Colour buttons with their names, four a line; after the row's label when it has one.
    void Colours(const SetupRow& row, int field)
    {
        const bool labelled = *row.label.For(m_language) != '\0';
        if (labelled) Label(row);
        const int left = labelled ? field : Left();
        // In a group of standard width a labelled row has cells of (640 - 22 - 178) / 4 = 110
        // pixels, an unlabelled one (640 - 22 - 22) / 4 = 149.
        const int cell = (m_width - Left() - left) / kColoursPerLine;
        for (size_t i = 0; i < row.ids.size(); ++i) {
            // Moves down before the fifth, ninth and later such buttons. Five buttons thus take
            // two lines: one step here and one at the end of Row.
            if (i > 0 && i % kColoursPerLine == 0) m_y += kLineHeight;
            const int x = left + static_cast<int>(i % kColoursPerLine) * cell;
            const char* label = i < row.items.size() ? row.items[i].For(m_language) : "";
            Add(IDC_STATIC, ControlKind::Static, label, x, m_y + 3, cell - kColourButtonWidth - 2 * kGap, kTextHeight);
            // The button sits at the right of its cell with a gap after it: in a 110 pixel cell it
            // covers offsets 54 to 104.
            Add(row.ids[i], ControlKind::OwnerDrawButton, "", x + cell - kColourButtonWidth - kGap, m_y,
                kColourButtonWidth, kFieldHeight);
        }
    }

    void Csv(const SetupRow& row)
    {
        const int checkWidth = kLabelWidth + 30;
        // The path takes what the check and the button leave. In a group that is 640 - 44 - 180 -
        // 90 - 12 = 314, so it runs from 208 to 522 and the button starts at 528.
        const int pathWidth = m_width - 2 * Left() - checkWidth - kButtonWidth - 2 * kGap;
        Add(row.ids[0], ControlKind::CheckBox, row.label.For(m_language), Left(), m_y, checkWidth, kTextHeight);
        Add(row.ids[1], ControlKind::Edit, "", Left() + checkWidth + kGap, m_y, pathWidth, kFieldHeight);
        const LanguageText browse = *row.browseText.chinese != '\0' ? row.browseText : LanguageText{"浏览", "Browse"};
        Add(row.ids[2], ControlKind::PushButton, browse.For(m_language), m_width - Left() - kButtonWidth, m_y,
            kButtonWidth, kButtonHeight);
        if (row.ids.size() > 3) {
            // The append check goes on a second line under the path, so this kind of row is two
            // lines high when it has four ids.
            m_y += kLineHeight;
            Add(row.ids[3], ControlKind::CheckBox, row.appendText.For(m_language), Left() + checkWidth + kGap, m_y,
                m_width - 2 * Left() - checkWidth - kGap, kTextHeight);
        }
    }

    void OpenGroup(const char* title)
    {
        // Groups cannot nest: opening one finishes the one before it.
        CloseGroup();
        // Taken before Add, so it is the index the frame is about to get. An index stays valid
        // while controls grows, which a pointer would not.
        m_groupIndex = static_cast<int>(m_template.controls.size());
        // The height is unknown until the group's rows are placed, so it is 0 here and CloseGroup
        // sets the bottom edge. The frame starts at kMargin, outside the inset of its rows.
        Add(IDC_STATIC, ControlKind::GroupBox, title, kMargin, m_y, m_width - 2 * kMargin, 0);
        m_y += kGroupTitleHeight;
    }

    void CloseGroup()
    {
        // Does nothing without an open group, so it can be called before the first group and for
        // forms that have none.
        if (m_groupIndex < 0) return;
        m_template.controls[static_cast<size_t>(m_groupIndex)].rect.bottom = m_y + 2;
        m_groupIndex = -1;
        // The next group starts 10 pixels further down, 8 below this frame's bottom edge.
        m_y += kGap + 4;
    }

    int m_language;
    int m_width = kWidth;
    DialogTemplate m_template;
    int m_y = kMargin;
    int m_groupIndex = -1;
};

}  // namespace

void RegisterSetupForm(HINSTANCE module, UINT chineseId, const SetupForm& form, const CSettingsFields& fields)
{
    // chineseId must be even for the two ids to differ: 1000 gives 1001, but 1001 | 1 is 1001
    // again.
    RegisterSetupForm(module, chineseId, chineseId | 1, form, fields);
}

// The field list is not used, since the layout follows from the rows alone.
void RegisterSetupForm(HINSTANCE module, UINT chineseId, UINT englishId, const SetupForm& form, const CSettingsFields&)
{
    RegisterDialog(module, chineseId, CTemplateWriter(kPlugLanguageChinese).Write(form));
    RegisterDialog(module, englishId, CTemplateWriter(kPlugLanguageEnglish).Write(form));
}

int RoleBusIndex(const BusRole& role, const CSettingsFields& fields, const void* record)
{
    // The field accessors take a non-const pointer; the record is only read here.
    void* r = const_cast<void*>(record);
    if (role.usedField != nullptr) {
        const SettingsField* used = fields.Find(role.usedField);
        // A used field that is not in the list does not take the role out of use; the bus is then
        // read as if it were always needed.
        if (used != nullptr && *used->number(r) == role.unusedWhen) return -1;
    }
    const SettingsField* field = fields.Find(role.field);
    // An unknown field name, or a field without a number, also gives -1, the same result as a role
    // not in use.
    if (field == nullptr || !field->number) return -1;
    const int value = *field->number(r);
    // The list's first entry is "none", so stored 3 means bus 2, and 0 or less means no bus.
    if (role.optional) return value <= 0 ? -1 : value - 1;
    // A negative value in a plain bus field is passed on, so callers cannot tell it from a role
    // not in use.
    return value;
}

BOOL CheckBusRoles(const SetupForm& form, const CSettingsFields& fields, const void* record, const PlugBusArray* buses,
                   int language, CString* why)
{
    const bool chinese = language == kPlugLanguageChinese;
    // Stops at the first role that fails, so the user sees one reason at a time. why is written
    // only when the result is FALSE.
    for (const BusRole& role : form.buses) {
        const int index = RoleBusIndex(role, fields, record);
        if (index < 0) continue;
        // A null bus list counts as having no buses, so every role in use fails here. The message
        // counts from 1, so index 2 is shown as number 3.
        if (buses == nullptr || static_cast<size_t>(index) >= buses->size()) {
            if (chinese)
                why->Format("%s：所选总线（第%d条）不存在，当前只有%zu条总线。", role.role.chinese, index + 1,
                            buses ? buses->size() : 0);
            else
                why->Format("%s: the chosen bus (number %d) does not exist; the capture has %zu buses.",
                            role.role.english, index + 1, buses ? buses->size() : 0);
            return FALSE;
        }
        // Only reached with an index inside the list, thanks to the check above.
        const PlugBusEntry& bus = (*buses)[static_cast<size_t>(index)];
        const int channels = static_cast<int>(bus.Mask.count());
        // A bus of any width must still have a channel and fit into 32 bits, so 0 and 33 channels
        // are both refused.
        if (role.channels == kAnyBusWidth && (channels < 1 || channels > kMaxAnyBusWidth)) {
            if (chinese)
                why->Format("%s：总线“%s”有%d个通道，需要1到%d个通道。", role.role.chinese, bus.Name.GetString(),
                            channels, kMaxAnyBusWidth);
            else
                why->Format("%s: the bus \"%s\" has %d channels; it needs 1 to %d.", role.role.english,
                            bus.Name.GetString(), channels, kMaxAnyBusWidth);
            return FALSE;
        }
        if (role.channels != kAnyBusWidth && channels != role.channels) {
            if (chinese)
                why->Format("%s：总线“%s”有%d个通道，需要%d个通道。", role.role.chinese, bus.Name.GetString(), channels,
                            role.channels);
            else
                why->Format("%s: the bus \"%s\" has %d channel%s; it needs %d.", role.role.english,
                            bus.Name.GetString(), channels, channels == 1 ? "" : "s", role.channels);
            return FALSE;
        }
    }
    // Also the result for a form without bus roles, or when none of them is in use.
    return TRUE;
}
