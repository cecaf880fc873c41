/*
 * Runs a settings dialog from a declared list of rows: it creates the controls, fills their lists
 * and moves values between them and the record by field name. Number and Text return references
 * into the record, so UpdateData(TRUE) changes the record at once, before OK. Positions and
 * colours stay outside that exchange, the former as list choices in m_after, the latter in their
 * buttons, until StoreOutputRows writes them. OnCommand saves the controls first and then
 * refreshes what depends on them. OnOK saves, converts and checks, and closes the dialog only when
 * the checks pass.
 */
#include "framework/SetupDialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/PlugDialogs.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace {

// Kinds whose first id is a combo box. Output and Position rows are left out because the
// constructor creates theirs separately.
bool IsCombo(SetupRowKind kind)
{
    return kind == SetupRowKind::Bus || kind == SetupRowKind::OptionalBus || kind == SetupRowKind::Choice ||
           kind == SetupRowKind::Number || kind == SetupRowKind::Location;
}

bool IsTextCombo(const SetupRow& row) { return row.kind == SetupRowKind::Text && !row.items.empty(); }

// An output row of four controls, or with colour id 0, has no colour of its own.
bool HasColour(const SetupRow& row)
{
    return row.ids.size() > 4 && row.ids[4] != 0 && row.fields.size() > 4 && row.fields[4] != nullptr;
}

// An output row without a "used" field is always in use.
bool AlwaysUsed(const SetupRow& row) { return row.kind == SetupRowKind::Output && row.fields[0] == nullptr; }

// An output row's position field names the bus it follows when it is not the bus's own index.
int AfterChoice(int position, int bus) { return position != bus ? 1 : 0; }

}  // namespace

// Creates the control objects that DoDataExchange later attaches to the dialog's windows, so they
// have to exist before the first exchange. Combo and ColourButton cast by id, so the class chosen
// here must agree with how the row kind uses that id.
CFormSetupDlg::CFormSetupDlg(const SetupForm& form, const CSettingsFields& fields, void* record,
                             const PlugCaptureInfo* info, int language, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_form(form),
      m_fields(fields),
      m_record(record),
      m_info(info),
      m_language(language),
      m_after(form.rows.size(), 0)
{
    for (size_t i = 0; i < form.rows.size(); ++i) {
        const SetupRow& row = form.rows[i];
        if (IsCombo(row.kind) || IsTextCombo(row)) m_controls[row.ids[0]] = std::make_unique<CMyComboBox>();
        if (row.kind == SetupRowKind::Text && !IsTextCombo(row))
            m_controls[row.ids[0]] = std::make_unique<CMyStrEdit>();
        if (row.kind == SetupRowKind::Colours)
            for (UINT id : row.ids)
                m_controls[id] = std::make_unique<CMyColorButton>();
        if (row.kind == SetupRowKind::Output) {
            m_controls[row.ids[1]] = std::make_unique<CMyComboBox>();
            m_controls[row.ids[2]] = std::make_unique<CMyStrEdit>();
            if (row.ids[3] != 0) m_controls[row.ids[3]] = std::make_unique<CMyComboBox>();
            if (HasColour(row)) m_controls[row.ids[4]] = std::make_unique<CMyColorButton>();
            // A position of 4 with bus 3 gives choice 1, behind the bus; a position of 3 gives 0.
            // A row whose position id is 0 has no list, and its position field is left alone on OK
            // as well.
            if (row.ids[3] != 0) m_after[i] = AfterChoice(Number(row.fields[3]), Number(row.fields[1]));
        }
        if (row.kind == SetupRowKind::CsvPath) m_controls[row.ids[1]] = std::make_unique<CMyStrEdit>();
        if (row.kind == SetupRowKind::Colour) m_controls[row.ids[0]] = std::make_unique<CMyColorButton>();
        if (row.kind == SetupRowKind::Location) {
            m_controls[row.ids[0]] = std::make_unique<CMyComboBox>();
            m_after[i] = AfterChoice(Number(row.fields[1]), Number(row.fields[0]));
        }
        if (row.kind == SetupRowKind::Position) {
            m_controls[row.ids[0]] = std::make_unique<CMyComboBox>();
            m_after[i] = PositionChoice(row);
        }
    }
}

// The first entry of a position row that places the row where the record has it: before or after
// each of its buses in turn, whether the entries are the row's or filled by the plug-in (0 when
// none does).
int CFormSetupDlg::PositionChoice(const SetupRow& row)
{
    // Entries come in pairs, one pair for each bus, so k / 2 picks the bus and k % 2 tells before
    // from after. With buses 3 and 7 and a stored 8, the places tried are 3, 4, 7 and 8, and entry
    // 3 is returned.
    const int stored = Number(row.fields[0]);
    for (size_t k = 0; 1 + k / 2 < row.fields.size(); ++k)
        if (Number(row.fields[1 + k / 2]) + static_cast<int>(k % 2) == stored) return static_cast<int>(k);
    return 0;
}

// A form names only fields of its own record (the kit's form test checks every name), so a
// missing one is a fault of the plug-in's declaration: it is traced and edits a scratch value.
int& CFormSetupDlg::Number(const char* field)
{
    const SettingsField* f = m_fields.Find(field);
    if (f != nullptr && f->number) return *f->number(m_record);
    VYN_TRACE("plug", "the settings form names \"%s\", which is no number field of the record", field);
    // One static shared by all such names, so it keeps whatever was last written to it.
    static int scratch = 0;
    return scratch;
}

CString& CFormSetupDlg::Text(const char* field)
{
    const SettingsField* f = m_fields.Find(field);
    if (f != nullptr && f->text) return *f->text(m_record);
    VYN_TRACE("plug", "the settings form names \"%s\", which is no text field of the record", field);
    static CString scratch;
    return scratch;
}

// The id must be one the constructor made a combo box for: the cast is unchecked, and at() throws
// for an id without a control.
CComboBox& CFormSetupDlg::Combo(UINT id) { return static_cast<CComboBox&>(*m_controls.at(id)); }

CMyColorButton& CFormSetupDlg::ColourButton(UINT id) { return static_cast<CMyColorButton&>(*m_controls.at(id)); }

// A combo box with nothing chosen gives -1, which has to be caught before the cast to size_t turns
// it into a huge number.
bool CFormSetupDlg::HasBus(int index) const
{
    return m_info != nullptr && m_info->Buses != nullptr && index >= 0 &&
           static_cast<size_t>(index) < m_info->Buses->size();
}

void CFormSetupDlg::FillLists()
{
    const PlugBusArray* buses = m_info ? m_info->Buses : nullptr;
    for (const SetupRow& row : m_form.rows) {
        // The extra entry goes in first, so the number stored for an optional row is one above the
        // bus index: 0 is the extra entry and bus 2 is stored as 3. In the other bus rows the list
        // position is the bus index itself, which a sorting combo box would break.
        if (row.kind == SetupRowKind::OptionalBus) Combo(row.ids[0]).AddString(row.items[0].For(m_language));
        const bool busList =
            row.kind == SetupRowKind::Bus || row.kind == SetupRowKind::OptionalBus || row.kind == SetupRowKind::Output;
        if (busList && buses != nullptr) {
            CComboBox& list = Combo(row.kind == SetupRowKind::Output ? row.ids[1] : row.ids[0]);
            for (const PlugBusEntry& bus : *buses)
                list.AddString(bus.Name);
        }
        if (IsTextCombo(row))
            for (const LanguageText& item : row.items)
                Combo(row.ids[0]).AddString(item.For(m_language));
        if (row.kind == SetupRowKind::Choice)
            for (const LanguageText& item : row.items)
                Combo(row.ids[0]).AddString(item.For(m_language));
        if (row.kind == SetupRowKind::Number && !row.items.empty()) {
            for (const LanguageText& item : row.items)
                Combo(row.ids[0]).AddString(item.For(m_language));
        } else if (row.kind == SetupRowKind::Number) {
            for (int value = row.listFrom; value <= row.listTo; ++value) {
                CString text;
                text.Format("%d", value);
                Combo(row.ids[0]).AddString(text);
            }
        }
        if (row.kind == SetupRowKind::Output || row.kind == SetupRowKind::Location) FillPositions(row);
        if (row.kind == SetupRowKind::Position)
            for (const LanguageText& entry : row.items)
                Combo(row.ids[0]).AddString(entry.For(m_language));
    }
    // The form's own filler runs last, so its entries follow those added above. The look-up it is
    // given knows only the ids that received a control in the constructor.
    if (m_form.fillLists) m_form.fillLists(m_info, m_language, [this](UINT id) -> CComboBox& { return Combo(id); });
}

// Rebuilds the list of places beside the chosen bus. The argument must be an element of
// m_form.rows and not a copy, because its index is computed from its address. After a bus change
// UpdateData(TRUE) has to come first: it saves the selection in m_after before the list is emptied
// here.
void CFormSetupDlg::FillPositions(const SetupRow& output)
{
    const bool location = output.kind == SetupRowKind::Location;
    if (!location && output.ids[3] == 0) return;  // a row whose place the plug-in sets
    CComboBox& positions = Combo(output.ids[location ? 0 : 3]);
    positions.ResetContent();
    const int bus = Number(output.fields[location ? 0 : 1]);
    if (output.positionEntries.size() == 2) {
        for (const LanguageText& entry : output.positionEntries) {
            CString text = entry.For(m_language);
            if (text.Find("%s") >= 0) {  // the entry names the chosen bus
                // Without a valid bus there is no name to insert, so the method ends before
                // anything is selected. The list is already empty, so it does not go on naming the
                // previous bus.
                if (!HasBus(bus)) return;
                text.Replace("%s", (*m_info->Buses)[static_cast<size_t>(bus)].Name);
            }
            positions.AddString(text);
        }
    } else {
        if (!HasBus(bus)) return;
        FillRowPositions(positions, (*m_info->Buses)[static_cast<size_t>(bus)].Name, m_language);
    }
    const size_t index = static_cast<size_t>(&output - m_form.rows.data());
    // Emptying the list dropped the selection, so the remembered choice is set again; -1 leaves
    // nothing selected.
    positions.SetCurSel(m_after[index]);
}

// Works from the record and not from the controls, so the record must be current when this is
// called. The order of the passes settles conflicts: whatever touches a control last wins.
void CFormSetupDlg::EnableRows()
{
    auto enable = [this](UINT id, bool on) {
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(on);
    };
    for (const SetupRow& row : m_form.rows) {
        if (row.kind == SetupRowKind::Check)
            for (UINT id : row.enables)
                enable(id, Number(row.fields[0]) != 0);
        if (row.kind == SetupRowKind::Output && row.fields[0] != nullptr) {
            // Starting at 1 leaves the row's own check box enabled; otherwise it could not be
            // ticked again.
            for (size_t i = 1; i < row.ids.size(); ++i)
                enable(row.ids[i], Number(row.fields[0]) != 0);
            for (UINT id : row.enables)
                enable(id, Number(row.fields[0]) != 0);
        }
        if (row.kind == SetupRowKind::CsvPath)
            for (size_t i = 1; i < row.ids.size(); ++i)
                enable(row.ids[i], Number(row.fields[0]) != 0);
    }
    // A choice's disables come last: they override what the rows above enabled.
    for (const SetupRow& row : m_form.rows) {
        // All listed controls are enabled before any is disabled, because one control may be
        // listed under several values. If values 0 and 1 both disable it, a single loop at value 0
        // would disable it and then enable it again at the entry for 1. Being listed here also
        // enables a control that a check box above has disabled.
        for (const auto& [value, ids] : row.disables)
            for (UINT id : ids)
                enable(id, true);
        for (const auto& [value, ids] : row.disables)
            if (Number(row.fields[0]) == value)
                for (UINT id : ids)
                    enable(id, false);
        // Each entry shows or hides its controls outright, so a control listed under two values
        // follows the later entry alone.
        for (const auto& [value, ids] : row.showsOnly)
            for (UINT id : ids)
                if (CWnd* control = GetDlgItem(static_cast<int>(id)))
                    control->ShowWindow(Number(row.fields[0]) == value ? SW_SHOW : SW_HIDE);
        // A value without an entry leaves the label as it stands, so a text that should change
        // back needs an entry for that value too.
        for (const SetupRow::Relabel& relabel : row.relabels)
            if (Number(row.fields[0]) == relabel.value)
                SetDlgItemText(static_cast<int>(relabel.id), relabel.text.For(m_language));
    }
    // A rule's controls follow the rule alone.
    for (const SetupForm::EnableRule& rule : m_form.enableRules) {
        const bool disabled = rule.disabledWhen(m_record);
        for (UINT id : rule.ids)
            enable(id, !disabled);
    }
}

// Enable rules belong to the form and may look at any field, so a single rule makes every row
// count as one that affects others.
bool CFormSetupDlg::ChangesOtherControls(const SetupRow& row) const
{
    return !row.disables.empty() || !row.relabels.empty() || !row.showsOnly.empty() || !m_form.enableRules.empty();
}

BOOL CFormSetupDlg::OnInitDialog()
{
    // A stored number its box would not hold shows as the fallback.
    for (const SetupRow& row : m_form.rows) {
        const SettingsField* field = row.clampWhileTyping ? m_fields.Find(row.fields[0]) : nullptr;
        if (field == nullptr) continue;
        // A reference, so the record itself is corrected before the boxes are filled from it: with
        // a range of 1 to 32 and a fallback of 8, a stored 0 becomes 8.
        int& value = Number(row.fields[0]);
        if (value < field->min || value > field->max) value = row.fallback;
    }
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    // The lists can be filled only now that the control objects are attached to their windows.
    FillLists();
    for (const SetupRow& row : m_form.rows) {
        // Colour buttons take no part in Exchange, so they are loaded here and read back in
        // StoreOutputRows.
        if (row.kind == SetupRowKind::Output && HasColour(row))
            ColourButton(row.ids[4]).SetColor(static_cast<COLORREF>(Number(row.fields[4])));
        if (row.kind == SetupRowKind::Colours || row.kind == SetupRowKind::Colour)
            for (size_t i = 0; i < row.ids.size(); ++i)
                ColourButton(row.ids[i]).SetColor(static_cast<COLORREF>(Number(row.fields[i])));
    }
    ShowTips();
    EnableRows();
    // The earlier exchange found empty lists and could select nothing in them; with the entries in
    // place, this one sets the selections.
    UpdateData(FALSE);
    return TRUE;
}

void CFormSetupDlg::ShowTips()
{
    for (const ControlTip& tip : m_form.tips) {
        CWnd* control = GetDlgItem(static_cast<int>(tip.id));
        const char* text = tip.text.For(m_language);
        // A tip without text in the dialog's language, or for an absent control, is skipped. The
        // others go into m_tips, which keeps them alive after this method ends.
        if (control == nullptr || *text == '\0') continue;
        m_tips.emplace_back(std::make_unique<CTipHolder>());
        m_tips.back()->SetTipText(*control, text, TRUE);
    }
}

void CFormSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // Controls are attached before any row uses them; on later passes DDX_Control finds them
    // attached already. Rows then run in form order, so when one fails validation, the values of
    // those before it are already in the record.
    for (auto& [id, control] : m_controls)
        DDX_Control(dx, static_cast<int>(id), *control);
    for (size_t i = 0; i < m_form.rows.size(); ++i)
        Exchange(dx, m_form.rows[i], i);
}

void CFormSetupDlg::Exchange(CDataExchange* dx, const SetupRow& row, size_t index)
{
    // A row may have no ids, so the first is read only when there is one. In an output row, 0
    // means that it has no check box.
    const int id = row.ids.empty() ? 0 : static_cast<int>(row.ids[0]);
    switch (row.kind) {
    case SetupRowKind::Group:
    case SetupRowKind::Button:
    case SetupRowKind::Colours: break;
    case SetupRowKind::Choice:
        if (!row.values.empty()) {
            ExchangeChoiceValue(dx, row);
            break;
        }
        DDX_CBIndex(dx, id, Number(row.fields[0]));
        break;
    case SetupRowKind::Bus:
    case SetupRowKind::OptionalBus: DDX_CBIndex(dx, id, Number(row.fields[0])); break;
    // When saving, a row with clamp set pulls the number into range without a message: with 1 to
    // 32, a typed 40 is stored as 32. Without clamp, DDV_MinMaxInt reports the number and the save
    // fails.
    case SetupRowKind::Number: {
        int& value = Number(row.fields[0]);
        DDX_Text(dx, id, value);
        const SettingsField* field = m_fields.Find(row.fields[0]);
        if (field != nullptr && row.clamp && dx->m_bSaveAndValidate)
            value = std::clamp(value, field->min, field->max);
        else if (field != nullptr)
            DDV_MinMaxInt(dx, value, field->min, field->max);
        break;
    }
    case SetupRowKind::Check: DDX_Check(dx, id, Number(row.fields[0])); break;
    // The first id stands for the whole group: DDX_Radio counts the buttons from it, so the field
    // holds 0 for the first and 1 for the second.
    case SetupRowKind::Radio:
    case SetupRowKind::DisplayFormat: DDX_Radio(dx, id, Number(row.fields[0])); break;
    case SetupRowKind::Output:
        if (id != 0) DDX_Check(dx, id, Number(row.fields[0]));
        if (row.ids[1] != 0) DDX_CBIndex(dx, static_cast<int>(row.ids[1]), Number(row.fields[1]));
        DDX_Text(dx, static_cast<int>(row.ids[2]), Text(row.fields[2]));
        // The choice goes to m_after and not to the position field, which holds a bus index plus 0
        // or 1 and is worked out on OK.
        if (row.ids[3] != 0) DDX_CBIndex(dx, static_cast<int>(row.ids[3]), m_after[index]);
        break;
    case SetupRowKind::CsvPath:
        DDX_Check(dx, id, Number(row.fields[0]));
        DDX_Text(dx, static_cast<int>(row.ids[1]), Text(row.fields[1]));
        if (row.ids.size() > 3) DDX_Check(dx, static_cast<int>(row.ids[3]), Number(row.fields[2]));
        break;
    case SetupRowKind::Text: DDX_Text(dx, id, Text(row.fields[0])); break;
    case SetupRowKind::Location: DDX_CBIndex(dx, id, m_after[index]); break;
    case SetupRowKind::Colour: break;  // read from the button on OK
    case SetupRowKind::Position: DDX_CBIndex(dx, id, m_after[index]); break;
    }
}

// Translates between the list position and the value the record stores. With values 8, 16 and 32,
// a stored 16 selects entry 1. A value not among them selects the last entry, so a stored 20 shows
// as 32 and becomes 32 at the next save.
void CFormSetupDlg::ExchangeChoiceValue(CDataExchange* dx, const SetupRow& row)
{
    int& value = Number(row.fields[0]);
    int index = static_cast<int>(row.values.size()) - 1;
    for (size_t i = 0; i < row.values.size(); ++i)
        if (row.values[i] == value) index = static_cast<int>(i);
    DDX_CBIndex(dx, static_cast<int>(row.ids[0]), index);
    // With nothing selected the index is -1 and the record keeps its value.
    if (dx->m_bSaveAndValidate && index >= 0 && static_cast<size_t>(index) < row.values.size())
        value = row.values[static_cast<size_t>(index)];
}

// The first row that matches the message ends the search; what no row claims, such as OK and
// Cancel, goes to the base class. The low word of wParam is the control id, the high word the
// notification code.
BOOL CFormSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    for (const SetupRow& row : m_form.rows) {
        const bool toggles =
            row.kind == SetupRowKind::Check || row.kind == SetupRowKind::Output || row.kind == SetupRowKind::CsvPath;
        // EnableRows reads the record, so the new tick has to be saved first. Id 0 is excluded
        // because an output row without a check box has 0 there.
        if (code == BN_CLICKED && toggles && id != 0 && id == row.ids[0]) {
            UpdateData(TRUE);
            EnableRows();
            return TRUE;
        }
        const bool radioOfRow =
            row.kind == SetupRowKind::Radio && std::find(row.ids.begin(), row.ids.end(), id) != row.ids.end();
        if (code == BN_CLICKED && ChangesOtherControls(row) && radioOfRow) {
            UpdateData(TRUE);
            EnableRows();
            return TRUE;
        }
        const bool choice = row.kind == SetupRowKind::Choice;
        if (code == CBN_SELCHANGE && choice && ChangesOtherControls(row) && id == row.ids[0]) {
            UpdateData(TRUE);
            EnableRows();
            return TRUE;
        }
        if (code == CBN_SELCHANGE && row.kind == SetupRowKind::Output && id == row.ids[1]) {
            // Saving first protects edits in the other controls, since the UpdateData(FALSE) below
            // rewrites them from the record. With nameFollowsBus set, the bus name replaces a name
            // typed earlier.
            UpdateData(TRUE);
            if (row.nameFollowsBus && HasBus(Number(row.fields[1]))) {
                Text(row.fields[2]) = (*m_info->Buses)[static_cast<size_t>(Number(row.fields[1]))].Name;
                UpdateData(FALSE);
            }
            FillPositions(row);
            return TRUE;
        }
        if (code == CBN_SELCHANGE && row.kind == SetupRowKind::Bus && id == row.ids[0]) {
            // A location row names the bus chosen here, and so does an output row placed beside it
            // without a bus list of its own.
            UpdateData(TRUE);
            // Field names are compared by content through std::string, as equal literals need not
            // share an address.
            for (const SetupRow& other : m_form.rows) {
                if (other.kind == SetupRowKind::Location && std::string(other.fields[0]) == row.fields[0])
                    FillPositions(other);
                if (other.kind == SetupRowKind::Output && other.ids[1] == 0 && other.fields[1] != nullptr &&
                    std::string(other.fields[1]) == row.fields[0])
                    FillPositions(other);
            }
            return TRUE;
        }
        if (code == CBN_EDITCHANGE && row.clampWhileTyping && id == row.ids[0]) {
            ClampTypedNumber(row);
            return TRUE;
        }
        if (code == BN_CLICKED && row.kind == SetupRowKind::Button && id == row.ids[0] && row.action) {
            // The action works on the record, so the controls are saved before it and reloaded
            // after it. What it changed may also decide which controls are enabled.
            UpdateData(TRUE);
            row.action(this, m_record, m_language);
            UpdateData(FALSE);
            EnableRows();
            return TRUE;
        }
        if (code == BN_CLICKED && row.kind == SetupRowKind::CsvPath && id == row.ids[2]) {
            Browse(row);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The typed text read as a number (its leading digits; none read as 0), brought into the field's
// range and written back when that changes it, so the box never holds a value OK would refuse.
void CFormSetupDlg::ClampTypedNumber(const SetupRow& row)
{
    CWnd* box = GetDlgItem(static_cast<int>(row.ids[0]));
    const SettingsField* field = m_fields.Find(row.fields[0]);
    if (box == nullptr || field == nullptr) return;
    CString typed;
    box->GetWindowText(typed);
    // With a range of 1 to 32, "99" becomes 32 and an emptied box becomes 1. A number too large
    // for long comes back from strtol as the largest long and is clamped like any other.
    const long value = std::clamp(std::strtol(typed.GetString(), nullptr, 10), static_cast<long>(field->min),
                                  static_cast<long>(field->max));
    CString shown;
    // Zero is shown as an empty box, which FillEmptyNumbers replaces with the fallback on OK.
    if (value != 0) shown.Format("%ld", value);
    // Setting the text moves the caret, so it is left alone while it already reads right.
    if (shown != typed) box->SetWindowText(shown);
}

// A number box with a fallback that is empty, or reads 0 (which it shows as empty), reads as it.
void CFormSetupDlg::FillEmptyNumbers()
{
    for (const SetupRow& row : m_form.rows) {
        // The fallback goes into the box and not into the record, so this has to run before OnOK
        // saves the controls. An empty box would fail the integer exchange.
        CWnd* box = row.clampWhileTyping ? GetDlgItem(static_cast<int>(row.ids[0])) : nullptr;
        if (box == nullptr) continue;
        CString typed;
        box->GetWindowText(typed);
        if (std::strtol(typed.GetString(), nullptr, 10) != 0) continue;
        CString fallback;
        fallback.Format("%d", row.fallback);
        box->SetWindowText(fallback);
    }
}

void CFormSetupDlg::Browse(const SetupRow& row)
{
    // Saves what was typed, so the chooser starts from the current path and the reload at the end
    // does not discard other edits.
    UpdateData(TRUE);
    CString& path = Text(row.fields[1]);
    CString filter;
    filter.Format("%s (*.%s)|*.%s||", m_language == kPlugLanguageChinese ? "文件" : "Files", row.extension,
                  row.extension);
    CFileDialog chooser(FALSE, row.extension, path, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    // The path is a reference into the record, so a chosen name is stored right away. Cancelling
    // keeps the old path, which still goes through the extension step below.
    if (chooser.DoModal() == IDOK && !chooser.GetPathName().IsEmpty()) path = chooser.GetPathName();
    const CString extension = CString(".") + row.extension;
    // Case is ignored, so with the extension csv "out.CSV" becomes "out". A path that is nothing
    // but ".csv" is kept, as stripping it would leave it empty.
    if (row.stripExtension && path.GetLength() > extension.GetLength() &&
        path.Right(extension.GetLength()).CompareNoCase(extension) == 0)
        path = path.Left(path.GetLength() - extension.GetLength());
    UpdateData(FALSE);
}

// Turns what is kept outside the exchange into record fields. It needs UpdateData(TRUE) first,
// because it adds the choices in m_after to bus fields that must already be current.
void CFormSetupDlg::StoreOutputRows()
{
    for (size_t i = 0; i < m_form.rows.size(); ++i) {
        const SetupRow& row = m_form.rows[i];
        // The mask drops the top byte of the COLORREF, which keeps the number within a colour
        // field's maximum.
        if (row.kind == SetupRowKind::Colours || row.kind == SetupRowKind::Colour)
            for (size_t k = 0; k < row.ids.size(); ++k)
                Number(row.fields[k]) = static_cast<int>(ColourButton(row.ids[k]).GetColor() & 0xFFFFFF);
        // Each field after the first receives the same position: bus 5 gives 5 in front and 6
        // behind. A choice other than 1, such as the -1 of an empty list, counts as in front.
        if (row.kind == SetupRowKind::Location)
            for (size_t f = 1; f < row.fields.size(); ++f)
                Number(row.fields[f]) = Number(row.fields[0]) + (m_after[i] == 1 ? 1 : 0);
        // The reverse of PositionChoice: with buses 3 and 7, entry 3 takes field 2 and adds 1,
        // giving 8. An entry beyond the row's buses leaves the position as it is.
        if (row.kind == SetupRowKind::Position && 1 + m_after[i] / 2 < static_cast<int>(row.fields.size()))
            Number(row.fields[0]) = Number(row.fields[1 + m_after[i] / 2]) + m_after[i] % 2;
        if (row.kind != SetupRowKind::Output) continue;
        // A row goes in front of its data bus, or behind it.
        if (row.ids[3] != 0) Number(row.fields[3]) = Number(row.fields[1]) + (m_after[i] == 1 ? 1 : 0);
        if (HasColour(row)) Number(row.fields[4]) = static_cast<int>(ColourButton(row.ids[4]).GetColor() & 0xFFFFFF);
    }
}

BOOL CFormSetupDlg::EveryBusChosen(CString* why)
{
    for (const SetupRow& row : m_form.rows) {
        const bool busList = row.kind == SetupRowKind::Bus || row.kind == SetupRowKind::Output;
        // A bus list without a selection stores -1, which is what this looks for. Optional bus
        // rows are not examined.
        if (!busList || Number(row.kind == SetupRowKind::Output ? row.fields[1] : row.fields[0]) >= 0) continue;
        // An output row that is switched off needs no bus. AlwaysUsed is asked first because such
        // a row has no field 0 to read.
        if (row.kind == SetupRowKind::Output && !AlwaysUsed(row) && Number(row.fields[0]) == 0) continue;
        *why = m_language == kPlugLanguageChinese ? "请选择总线。" : "Please choose a bus.";
        return FALSE;
    }
    return TRUE;
}

void CFormSetupDlg::OnOK()
{
    FillEmptyNumbers();
    // A failed exchange has already told the user why, so the dialog just stays open.
    if (!UpdateData(TRUE)) return;
    // Positions and colours must be in the record before the checks below, which are handed the
    // record and not the controls.
    StoreOutputRows();
    CString why;
    if (!EveryBusChosen(&why)) {
        VYN_TRACE("plug", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    const PlugBusArray* buses = m_info ? m_info->Buses : nullptr;
    // Without the capture's bus list (no document yet) the buses are checked when decoding.
    BOOL accepted = buses == nullptr || CheckBusRoles(m_form, m_fields, m_record, buses, m_language, &why);
    if (accepted && m_form.check) accepted = m_form.check(m_record, m_language, &why);
    if (!accepted) {
        VYN_TRACE("plug", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    // Closes directly, as CDialog::OnOK would run the whole exchange a second time. After a
    // refusal above, the record keeps the values saved so far; nothing is rolled back.
    EndDialog(IDOK);
}
