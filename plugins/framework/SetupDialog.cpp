#include "framework/SetupDialog.h"

#include <algorithm>

#include "framework/PlugDialogs.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace {

bool IsCombo(SetupRowKind kind)
{
    return kind == SetupRowKind::Bus || kind == SetupRowKind::OptionalBus || kind == SetupRowKind::Choice ||
           kind == SetupRowKind::Number;
}

// An output row's position field names the bus it follows when it is not the bus's own index.
int AfterChoice(int position, int bus) { return position != bus ? 1 : 0; }

}  // namespace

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
        if (IsCombo(row.kind)) m_controls[row.ids[0]] = std::make_unique<CMyComboBox>();
        if (row.kind == SetupRowKind::Output) {
            m_controls[row.ids[1]] = std::make_unique<CMyComboBox>();
            m_controls[row.ids[2]] = std::make_unique<CMyStrEdit>();
            m_controls[row.ids[3]] = std::make_unique<CMyComboBox>();
            m_controls[row.ids[4]] = std::make_unique<CMyColorButton>();
            m_after[i] = AfterChoice(Number(row.fields[3]), Number(row.fields[1]));
        }
        if (row.kind == SetupRowKind::CsvPath) m_controls[row.ids[1]] = std::make_unique<CMyStrEdit>();
        if (row.kind == SetupRowKind::Text) m_controls[row.ids[0]] = std::make_unique<CMyStrEdit>();
        if (row.kind == SetupRowKind::Position) {
            m_controls[row.ids[0]] = std::make_unique<CMyComboBox>();
            m_after[i] = PositionChoice(row);
        }
        if (row.kind == SetupRowKind::Colours)
            for (UINT id : row.ids)
                m_controls[id] = std::make_unique<CMyColorButton>();
    }
}

// The first entry of a position row that places the row where the record has it: before or after
// each of its buses in turn, whether the entries are the row's or filled by the plug-in (0 when
// none does).
int CFormSetupDlg::PositionChoice(const SetupRow& row)
{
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

CComboBox& CFormSetupDlg::Combo(UINT id) { return static_cast<CComboBox&>(*m_controls.at(id)); }

CMyColorButton& CFormSetupDlg::ColourButton(UINT id) { return static_cast<CMyColorButton&>(*m_controls.at(id)); }

bool CFormSetupDlg::HasBus(int index) const
{
    return m_info != nullptr && m_info->Buses != nullptr && index >= 0 &&
           static_cast<size_t>(index) < m_info->Buses->size();
}

void CFormSetupDlg::FillLists()
{
    const PlugBusArray* buses = m_info ? m_info->Buses : nullptr;
    for (const SetupRow& row : m_form.rows) {
        if (row.kind == SetupRowKind::OptionalBus) Combo(row.ids[0]).AddString(row.items[0].For(m_language));
        const bool busList =
            row.kind == SetupRowKind::Bus || row.kind == SetupRowKind::OptionalBus || row.kind == SetupRowKind::Output;
        if (busList && buses != nullptr) {
            CComboBox& list = Combo(row.kind == SetupRowKind::Output ? row.ids[1] : row.ids[0]);
            for (const PlugBusEntry& bus : *buses)
                list.AddString(bus.Name);
        }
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
        if (row.kind == SetupRowKind::Output) FillPositions(row);
        if (row.kind == SetupRowKind::Position)
            for (const LanguageText& entry : row.items)
                Combo(row.ids[0]).AddString(entry.For(m_language));
    }
    if (m_form.fillLists) m_form.fillLists(m_info, m_language, [this](UINT id) -> CComboBox& { return Combo(id); });
}

void CFormSetupDlg::FillPositions(const SetupRow& output)
{
    CComboBox& positions = Combo(output.ids[3]);
    positions.ResetContent();
    const int bus = Number(output.fields[1]);
    if (!HasBus(bus)) return;
    FillRowPositions(positions, (*m_info->Buses)[static_cast<size_t>(bus)].Name, m_language);
    const size_t index = static_cast<size_t>(&output - m_form.rows.data());
    positions.SetCurSel(m_after[index]);
}

void CFormSetupDlg::EnableRows()
{
    auto enable = [this](UINT id, bool on) {
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(on);
    };
    for (const SetupRow& row : m_form.rows) {
        if (row.kind == SetupRowKind::Check)
            for (UINT id : row.enables)
                enable(id, Number(row.fields[0]) != 0);
        if (row.kind == SetupRowKind::Output)
            for (size_t i = 1; i < row.ids.size(); ++i)
                enable(row.ids[i], row.fields[0] == nullptr || Number(row.fields[0]) != 0);
        if (row.kind == SetupRowKind::CsvPath)
            for (size_t i = 1; i < row.ids.size(); ++i)
                enable(row.ids[i], Number(row.fields[0]) != 0);
    }
}

BOOL CFormSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);  // subclasses the controls
    FillLists();
    for (const SetupRow& row : m_form.rows) {
        if (row.kind == SetupRowKind::Output)
            ColourButton(row.ids[4]).SetColor(static_cast<COLORREF>(Number(row.fields[4])));
        if (row.kind == SetupRowKind::Colours)
            for (size_t i = 0; i < row.ids.size(); ++i)
                ColourButton(row.ids[i]).SetColor(static_cast<COLORREF>(Number(row.fields[i])));
    }
    EnableRows();
    UpdateData(FALSE);
    return TRUE;
}

void CFormSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (auto& [id, control] : m_controls)
        DDX_Control(dx, static_cast<int>(id), *control);
    for (size_t i = 0; i < m_form.rows.size(); ++i)
        Exchange(dx, m_form.rows[i], i);
}

void CFormSetupDlg::Exchange(CDataExchange* dx, const SetupRow& row, size_t index)
{
    const int id = row.ids.empty() ? 0 : static_cast<int>(row.ids[0]);
    switch (row.kind) {
    case SetupRowKind::Group: break;
    case SetupRowKind::Bus:
    case SetupRowKind::OptionalBus:
    case SetupRowKind::Choice: DDX_CBIndex(dx, id, Number(row.fields[0])); break;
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
    case SetupRowKind::Radio:
    case SetupRowKind::DisplayFormat: DDX_Radio(dx, id, Number(row.fields[0])); break;
    case SetupRowKind::Output:
        if (row.fields[0] != nullptr) DDX_Check(dx, id, Number(row.fields[0]));
        DDX_CBIndex(dx, static_cast<int>(row.ids[1]), Number(row.fields[1]));
        DDX_Text(dx, static_cast<int>(row.ids[2]), Text(row.fields[2]));
        DDX_CBIndex(dx, static_cast<int>(row.ids[3]), m_after[index]);
        break;
    case SetupRowKind::CsvPath:
        DDX_Check(dx, id, Number(row.fields[0]));
        DDX_Text(dx, static_cast<int>(row.ids[1]), Text(row.fields[1]));
        break;
    case SetupRowKind::Text: DDX_Text(dx, id, Text(row.fields[0])); break;
    case SetupRowKind::Position: DDX_CBIndex(dx, id, m_after[index]); break;
    case SetupRowKind::Colours: break;  // read from the buttons on OK
    }
}

BOOL CFormSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    for (const SetupRow& row : m_form.rows) {
        const bool toggles =
            row.kind == SetupRowKind::Check || row.kind == SetupRowKind::Output || row.kind == SetupRowKind::CsvPath;
        if (code == BN_CLICKED && toggles && id != 0 && id == row.ids[0]) {
            UpdateData(TRUE);
            EnableRows();
            return TRUE;
        }
        if (code == CBN_SELCHANGE && row.kind == SetupRowKind::Output && id == row.ids[1]) {
            UpdateData(TRUE);
            FillPositions(row);
            return TRUE;
        }
        if (code == BN_CLICKED && row.kind == SetupRowKind::CsvPath && id == row.ids[2]) {
            Browse(row);
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CFormSetupDlg::Browse(const SetupRow& row)
{
    UpdateData(TRUE);
    CString& path = Text(row.fields[1]);
    CString filter;
    filter.Format("%s (*.%s)|*.%s||", m_language == kPlugLanguageChinese ? "文件" : "Files", row.extension,
                  row.extension);
    CFileDialog chooser(FALSE, row.extension, path, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    if (chooser.DoModal() == IDOK && !chooser.GetPathName().IsEmpty()) path = chooser.GetPathName();
    const CString extension = CString(".") + row.extension;
    if (row.stripExtension && path.GetLength() > extension.GetLength() &&
        path.Right(extension.GetLength()).CompareNoCase(extension) == 0)
        path = path.Left(path.GetLength() - extension.GetLength());
    UpdateData(FALSE);
}

void CFormSetupDlg::StoreOutputRows()
{
    for (size_t i = 0; i < m_form.rows.size(); ++i) {
        const SetupRow& row = m_form.rows[i];
        if (row.kind == SetupRowKind::Position && 1 + m_after[i] / 2 < static_cast<int>(row.fields.size()))
            Number(row.fields[0]) = Number(row.fields[1 + m_after[i] / 2]) + m_after[i] % 2;
        if (row.kind == SetupRowKind::Colours)
            for (size_t k = 0; k < row.ids.size(); ++k)
                Number(row.fields[k]) = static_cast<int>(ColourButton(row.ids[k]).GetColor() & 0xFFFFFF);
        if (row.kind != SetupRowKind::Output) continue;
        // A row goes in front of its data bus, or behind it.
        Number(row.fields[3]) = Number(row.fields[1]) + (m_after[i] == 1 ? 1 : 0);
        Number(row.fields[4]) = static_cast<int>(ColourButton(row.ids[4]).GetColor() & 0xFFFFFF);
    }
}

void CFormSetupDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    StoreOutputRows();
    CString why;
    const PlugBusArray* buses = m_info ? m_info->Buses : nullptr;
    // Without the capture's bus list (no document yet) the buses are checked when decoding.
    BOOL accepted = buses == nullptr || CheckBusRoles(m_form, m_fields, m_record, buses, m_language, &why);
    if (accepted && m_form.check) accepted = m_form.check(m_record, m_language, &why);
    if (!accepted) {
        VYN_TRACE("plug", "settings not confirmed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    EndDialog(IDOK);
}
