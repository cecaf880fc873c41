/*
 * Lays out and runs the dialog that edits a CNECSettings record in place, together with the grid
 * that edits the record's pulse types. The constructor first brings the bounds to the grid's rate;
 * OnInitDialog then fills the lists, binds the grid and writes the record into the controls. After
 * that, every committed cell goes straight into PulseTypes, while the other controls reach the
 * record through DoDataExchange, both on OK and whenever a carrier text or row check box changes.
 * OnOK validates the record and only then derives the row positions, the rate and the table text.
 * Grid rows and PulseTypes share the same indexes, so code that changes the table outside a cell
 * edit calls FillRows afterwards.
 */
#include "NECSetupDlg.h"

#include "NECDecoder.h"
#include "framework/PlugDialogs.h"
#include "platform/core/Trace.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace nec_ids;
using namespace vyn::ui;

namespace {

constexpr const char* kFilter = "NEC file|*.nec||";
constexpr const char* kStartName = "Alias";
constexpr UINT kColourPickerId = 1007;
constexpr UINT kDeleteKey = 46;

// Grid columns: caption and width in both languages (the English captions need more room).
struct TypeColumn {
    const char* chinese;
    const char* english;
    int width;
    int englishWidth;
};
constexpr TypeColumn kTypeColumns[CNECTypeReport::kColumns] = {
    {"名称", "Name", 80, 80},
    {"逻辑1下界", "logic 1 low bound", 75, 120},
    {"", "", 10, 10},
    {"逻辑1上界", "logic 1 upper bound", 75, 130},
    {"逻辑0下界", "logic 0 low bound", 75, 120},
    {"", "", 10, 10},
    {"逻辑0上界", "logic 0 upper bound", 75, 130},
    {"颜色", "color", 60, 60},
};
// Cell indexes of a row. They must agree with the order of kTypeColumns and with the order in
// which FillRows adds items; the two indexes left out, 2 and 5, are the narrow "-" cells between a
// lower and an upper bound.
constexpr int kNameColumn = 0, kOneMin = 1, kOneMax = 3, kZeroMin = 4, kZeroMax = 6, kColourColumn = 7;

// The layout of both languages: label columns of 170 pixels, controls beside them.
DialogTemplate SetupTemplate(bool zh)
{
    DialogTemplate t;
    t.caption = zh ? "NEC设置" : "NEC Setup";
    t.width = 820;
    t.height = 540;
    // Takes a position and a size and stores corners: the bus list at 200, 32 with size 150 by 24
    // becomes the rectangle 200, 32, 350, 56.
    auto add = [&t](UINT id, ControlKind kind, const char* text, int x, int y, int w, int h, DWORD style = 0) {
        t.controls.push_back({id, kind, text, style, RECT{x, y, x + w, y + h}});
    };
    const auto S = ControlKind::Static;
    add(IDC_STATIC, ControlKind::GroupBox, zh ? "总线设置" : "Bus Setup", 12, 8, 796, 372);
    add(IDC_STATIC, S, zh ? "数据总线" : "Data Bus", 24, 36, 170, 20);
    add(kBus, ControlKind::ComboDropList, "", 200, 32, 150, 24);
    add(IDC_STATIC, S, zh ? "误差范围" : "Error Range", 370, 36, 170, 20);
    // Sorting is harmless here because the tolerance is exchanged as text. The lists exchanged by
    // index must keep the order in which their items were added.
    add(kErrorRange, ControlKind::ComboEditable, "", 546, 32, 150, 24, CBS_SORT);
    add(IDC_STATIC, S, zh ? "逻辑1的载波率" : "Carrier Rate of Logic 1", 24, 70, 170, 20);
    add(kCarrier1, ControlKind::Edit, "", 200, 66, 110, 24);
    add(IDC_STATIC, S, "HZ", 316, 70, 34, 20);
    add(IDC_STATIC, S, zh ? "逻辑0的载波率" : "Carrier Rate of Logic 0", 370, 70, 170, 20);
    add(kCarrier0, ControlKind::Edit, "", 546, 66, 110, 24);
    add(IDC_STATIC, S, "HZ", 662, 70, 34, 20);
    add(IDC_STATIC, S, zh ? "传输方式" : "Transmission Type", 24, 104, 170, 20);
    add(kTransmission, ControlKind::ComboDropList, "", 200, 100, 150, 24);
    // Labels that are hidden or reworded at run time have an id of their own, since GetDlgItem and
    // SetDlgItemText must find them; the fixed labels share IDC_STATIC.
    add(kLevelFormLabel, S, zh ? "逻辑1的电平表示方式" : "Level Repr Type Of 1", 370, 104, 170, 20);
    add(kLevelForm, ControlKind::ComboDropList, "", 546, 100, 150, 24);
    add(kPolarityLabel, S, zh ? "逻辑0、1的电平表示方式" : "Level Repr Type of 0 or 1", 24, 138, 170, 20);
    add(kPolarity, ControlKind::ComboDropList, "", 200, 134, 340, 24);
    // Only reserves the place of the grid; OnInitDialog attaches m_types to it.
    add(kTypes, ControlKind::Custom, "", 24, 172, 660, 196);
    add(kAddType, ControlKind::PushButton, zh ? "添加类型" : "Add Type", 696, 172, 100, 28);
    add(kDeleteType, ControlKind::PushButton, zh ? "删除类型" : "Delete Type", 696, 208, 100, 28);
    add(kImport, ControlKind::PushButton, zh ? "导入" : "Import", 696, 244, 100, 28);
    add(kExport, ControlKind::PushButton, zh ? "导出" : "Export", 696, 280, 100, 28);
    add(IDC_STATIC, ControlKind::GroupBox, zh ? "虚拟总线设置" : "virtual Bus Setup", 12, 388, 796, 96);
    add(kShowFinal, ControlKind::CheckBox, zh ? "显示最终结果" : "Display Final Result", 24, 414, 190, 20);
    add(kFinalNameLabel, S, zh ? "名称" : "Name", 220, 414, 50, 20);
    add(kFinalName, ControlKind::Edit, "", 272, 410, 120, 24);
    add(kFinalPositionLabel, S, zh ? "显示位置" : "Display Position", 404, 414, 120, 20);
    add(kFinalPosition, ControlKind::ComboDropList, "", 528, 410, 168, 24);
    add(kShowInter, ControlKind::CheckBox, zh ? "显示中间结果" : "show Intermedia Result", 24, 448, 190, 20);
    add(kInterNameLabel, S, zh ? "名称" : "Name", 220, 448, 50, 20);
    add(kInterName, ControlKind::Edit, "", 272, 444, 120, 24);
    add(kInterPositionLabel, S, zh ? "显示位置" : "Display Position", 404, 448, 120, 20);
    add(kInterPosition, ControlKind::ComboDropList, "", 528, 444, 168, 24);
    add(IDOK, ControlKind::DefPushButton, "OK", 600, 498, 100, 28);
    add(IDCANCEL, ControlKind::PushButton, "Cancel", 708, 498, 100, 28);
    return t;
}

// The order of the items carries meaning for lists exchanged by index: the position of an item is
// the number stored in the record. "Low First" comes first because kNecLowFirst is 0, and "high or
// low level" third because kNecWholePair is 2.
void AddItems(CComboBox& box, std::initializer_list<const char*> items)
{
    box.ResetContent();
    for (const char* item : items)
        box.AddString(item);
}

// A record item's text (time cells, name) or "" for other cells.
CString ItemText(CReportRecordItem* item)
{
    auto* text = dynamic_cast<CReportRecordItemText*>(item);
    return text ? text->GetValue() : CString();
}

}  // namespace

// ---- the grid ---------------------------------------------------------------------------------

void CNECTypeReport::AddColumns(CNECSettings* settings, double sampleRate, int language)
{
    // The pointer is kept, not the record's contents, so the record must outlive the grid's use of
    // it.
    m_settings = settings;
    m_rate = sampleRate;
    m_language = language;
    RemoveAllColumns();
    for (int i = 0; i < kColumns; ++i) {
        const TypeColumn& c = kTypeColumns[i];
        const bool zh = language == kPlugLanguageChinese;
        CReportColumn* column =
            AddColumn(new CReportColumn(i, zh ? c.chinese : c.english, zh ? c.width : c.englishWidth));
        column->SetAlignment(DT_CENTER);
        column->SetResizable(FALSE);
        column->SetSortable(FALSE);
    }
    // The first callback makes the colour editor over a cell, the second reads the chosen colour
    // from it. The cast in the second holds only because the first creates a CColorButton; change
    // both together.
    SetColourPicker(
        [](CWnd* parent, const CRect& cell, COLORREF colour) {
            auto picker = std::make_unique<CColorButton>();
            picker->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, cell, parent, kColourPickerId);
            picker->SetColor(colour);
            return std::unique_ptr<CWnd>(std::move(picker));
        },
        [](CWnd& picker) { return static_cast<CColorButton&>(picker).GetColor(); });
    FillRows();
}

// Rebuilds all rows from PulseTypes, which discards whatever the cells showed before. ReadBounds
// relies on this to put a refused text back to the stored bound.
void CNECTypeReport::FillRows()
{
    ResetContent();
    for (const NECPulseType& type : m_settings->PulseTypes) {
        auto* record = new CReportRecord;
        record->AddItem(new CReportRecordItemText(type.Name));
        record->AddItem(new CReportRecordItemText(FormatTimeText(type.Bounds.Low.Min, m_rate)));
        record->AddItem(new CReportRecordItemText("-"))->SetEditable(FALSE);  // between the bounds
        record->AddItem(new CReportRecordItemText(FormatTimeText(type.Bounds.Low.Max, m_rate)));
        record->AddItem(new CReportRecordItemText(FormatTimeText(type.Bounds.High.Min, m_rate)));
        record->AddItem(new CReportRecordItemText("-"))->SetEditable(FALSE);
        record->AddItem(new CReportRecordItemText(FormatTimeText(type.Bounds.High.Max, m_rate)));
        record->AddItem(new CReportRecordItemColour(type.Color));
        AddRecord(record);
    }
    // This row has to stay last: its index equals the number of types, which is how IsNewTypeRow
    // tells it from a type.
    auto* newType = new CReportRecord;
    newType->AddItem(new CReportRecordItemAddRow("New Type"));
    for (int i = 1; i < kColumns; ++i)
        newType->AddItem(new CReportRecordItem);
    AddRecord(newType);
    Populate();
    if (m_hWnd) Invalidate(FALSE);
}

// True for a negative row too, such as when no row has the focus, so a caller that gets false may
// index PulseTypes directly. With three types, rows 0 to 2 give false, while -1 and 3 give true.
bool CNECTypeReport::IsNewTypeRow(int row) const
{
    return row < 0 || static_cast<size_t>(row) >= m_settings->PulseTypes.size();
}

CString CNECTypeReport::CellText(int row, int column) const
{
    CReportRecord* record = GetRecord(row);
    return record ? ItemText(record->GetItem(column)) : CString();
}

// Stores only the edited cell, or for a bound the pair it belongs to. The row is tested first
// because the New Type row has no entry in PulseTypes.
void CNECTypeReport::ReadRows(int row, int column)
{
    if (IsNewTypeRow(row)) return;
    NECPulseType& type = m_settings->PulseTypes[static_cast<size_t>(row)];
    switch (column) {
    case kNameColumn: type.Name = CellText(row, kNameColumn); break;
    case kOneMin:
    case kOneMax:
    case kZeroMin:
    case kZeroMax: ReadBounds(row, column); break;
    case kColourColumn:
        // The mask keeps the 24 bits of red, green and blue and drops anything above them.
        if (auto* colour = dynamic_cast<CReportRecordItemColour*>(GetRecord(row)->GetItem(kColourColumn)))
            type.Color = colour->GetColour() & 0xFFFFFF;
        break;
    // The "-" cells hold nothing to store.
    default: break;
    }
}

void CNECTypeReport::ReadBounds(int row, int column)
{
    const CString text = CellText(row, column);
    // Tested before the bounds are touched, so a refused time leaves the type unchanged. A text
    // that is no time passes this test and reads as 0 samples, which means no limit.
    if (NecBoundTooLong(text)) {
        CString why;
        why.Format(m_language == kPlugLanguageChinese ? "时间 %s 超过一小时。" : "The time %s is longer than an hour.",
                   text.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        FillRows();  // the cell shows the bound the type keeps
        return;
    }
    TimingVariable& bounds = m_settings->PulseTypes[static_cast<size_t>(row)].Bounds;
    // A window is set from both of its texts, so an edit of one bound reads its partner again: a
    // change in column 3 also reads column 1, and a change in column 6 also reads column 4.
    if (column == kOneMin || column == kOneMax)
        bounds.SetLow(CellText(row, kOneMin), CellText(row, kOneMax), m_rate);
    else
        bounds.SetHigh(CellText(row, kZeroMin), CellText(row, kZeroMax), m_rate);
}

void CNECTypeReport::AddNewType()
{
    // LoadTypesXml refuses a table with more types than this, so a larger one could be stored but
    // not read back.
    if (m_settings->PulseTypes.size() >= kMaxNecTypes) {
        AfxMessageBox(m_language == kPlugLanguageChinese ? "类型表已满。" : "The pulse-type table is full.");
        return;
    }
    m_settings->AddType();
    FillRows();
    // The new type sits at the last index of PulseTypes, one row above the New Type row.
    SetFocusedRow(static_cast<int>(m_settings->PulseTypes.size()) - 1);
}

void CNECTypeReport::DeleteFocusedType()
{
    const int row = GetFocusedRow();
    // Nothing is removed when the focus is on the New Type row or on no row.
    if (IsNewTypeRow(row)) return;
    m_settings->RemoveType(row);
    FillRows();
    SetFocusedRow(row - 1);
}

// ---- the dialog -------------------------------------------------------------------------------

CNECSetupDlg::CNECSetupDlg(const PlugCaptureInfo* info, CNECSettings* settings, int language, UINT templateId,
                           CWnd* parent)
    : CDialog(templateId, parent),
      m_info(info),
      m_settings(settings),
      m_language(language),
      m_rate(info != nullptr && info->SampleRate > 0 ? info->SampleRate : settings->SampleRate)
{
    // The record holds absolute row positions, the dialog only before or after. With the data bus
    // at 2, a position of 2 reads as before (0) and 3 as after (1); any other position that
    // differs from the bus also reads as after. OnOK does the reverse.
    m_finalAfter = settings->FinalRowPosition != settings->BusIndex ? 1 : 0;
    m_interAfter = settings->InterRowPosition != settings->BusIndex ? 1 : 0;
    // The grid shows and edits the bounds at the capture's rate, the rate OK records.
    settings->PulseTypes = TypesAtRate(settings->PulseTypes, settings->SampleRate, m_rate);
}

void CNECSetupDlg::RegisterTemplates(HINSTANCE module)
{
    // The two languages differ in the lowest bit of the template id, and the constructor's
    // templateId picks one. The base id must be even, or both layouts would be registered under
    // the same id.
    RegisterDialog(module, kPlugSetupDialog, SetupTemplate(true));
    RegisterDialog(module, kPlugSetupDialog | 1, SetupTemplate(false));
}

BOOL CNECSetupDlg::OnInitDialog()
{
    // The carrier texts written into their edits below are no user's change.
    m_exchanging = true;
    CDialog::OnInitDialog();
    const bool zh = m_language == kPlugLanguageChinese;
    // The grid needs its window before AddColumns fills it further down.
    m_types.SubclassDlgItem(kTypes, this);
    CComboBox& buses = *static_cast<CComboBox*>(GetDlgItem(kBus));
    CComboBox& finalPositions = *static_cast<CComboBox*>(GetDlgItem(kFinalPosition));
    CComboBox& interPositions = *static_cast<CComboBox*>(GetDlgItem(kInterPosition));
    FillBusCombo(m_info, buses, finalPositions, m_language);
    AddItems(interPositions, {zh ? "在数据总线上面" : "Before DATA Bus", zh ? "在数据总线下面" : "After DATA Bus"});
    auto* tolerance = static_cast<CComboBox*>(GetDlgItem(kErrorRange));
    if (zh)
        AddItems(*tolerance, {"0", "0.1", "0.2", "0.3"});
    else
        AddItems(*tolerance, {"0", "0.001", "0.002", "0.003"});
    AddItems(*static_cast<CComboBox*>(GetDlgItem(kLevelForm)),
             zh ? std::initializer_list<const char*>{"高电平", "低电平", "高低电平"}
                : std::initializer_list<const char*>{"high level", "low level", "high or low level"});
    AddItems(
        *static_cast<CComboBox*>(GetDlgItem(kPolarity)),
        zh ? std::initializer_list<const char*>{"高电平表示逻辑1,低电平表示逻辑0", "高电平表示逻辑0,低电平表示逻辑1"}
           : std::initializer_list<const char*>{"High level is logic 1, low level is logic 0",
                                                "High level is logic 0, low level is logic 1"});
    AddItems(*static_cast<CComboBox*>(GetDlgItem(kTransmission)),
             zh ? std::initializer_list<const char*>{"先低电平", "先高电平"}
                : std::initializer_list<const char*>{"Low First", "High First"});
    m_types.AddColumns(m_settings, m_rate, m_language);
    // The lists must be filled by now, since an index can only select an item that exists. This
    // must also come before ShowControls, which begins by reading the controls back and would
    // otherwise overwrite the record with empty selections.
    UpdateData(FALSE);
    ShowControls();
    m_exchanging = false;
    return TRUE;
}

// Serves both directions: UpdateData(FALSE) fills the controls from the record and
// UpdateData(TRUE) reads them into it. The record therefore changes while the dialog is open, not
// just on OK.
void CNECSetupDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, static_cast<int>(kBus), m_bus);
    DDX_Control(dx, static_cast<int>(kFinalPosition), m_finalPosition);
    CNECSettings& s = *m_settings;
    DDX_CBIndex(dx, static_cast<int>(kBus), s.BusIndex);
    DDX_CBString(dx, static_cast<int>(kErrorRange), s.ErrorRangeText);
    DDX_Text(dx, static_cast<int>(kCarrier1), s.Carrier1Text);
    DDX_Text(dx, static_cast<int>(kCarrier0), s.Carrier0Text);
    DDX_CBIndex(dx, static_cast<int>(kLevelForm), s.LevelSymbolForm);
    DDX_CBIndex(dx, static_cast<int>(kPolarity), s.LevelPolarity);
    DDX_CBIndex(dx, static_cast<int>(kTransmission), s.TransmissionType);
    DDX_Check(dx, static_cast<int>(kShowFinal), s.ShowFinal);
    DDX_Text(dx, static_cast<int>(kFinalName), s.FinalRowName);
    // Goes to a member instead of FinalRowPosition, because the position depends on the bus
    // finally chosen; OnOK combines the two. The intermediate row works the same way.
    DDX_CBIndex(dx, static_cast<int>(kFinalPosition), m_finalAfter);
    DDX_Check(dx, static_cast<int>(kShowInter), s.ShowIntermediate);
    DDX_Text(dx, static_cast<int>(kInterName), s.InterRowName);
    DDX_CBIndex(dx, static_cast<int>(kInterPosition), m_interAfter);
}

void CNECSetupDlg::ApplyCarrierRule()
{
    CNECSettings& s = *m_settings;
    double one = 0, zero = 0;
    // The number is reset along with the text because a failed parse may leave a partly read value
    // in it, which would then count as a carrier.
    if (!ParseFrequencyText(s.Carrier1Text, &one)) s.Carrier1Text = "0", one = 0;
    if (!ParseFrequencyText(s.Carrier0Text, &zero)) s.Carrier0Text = "0", zero = 0;
    const bool zh = m_language == kPlugLanguageChinese;
    // With a carrier on one logic value, the level form says which stretches carry the other.
    const bool levelForm = (one != 0) != (zero != 0);
    // The level form and the polarity are never shown together. "38k" for logic 1 and "0" for
    // logic 0 give 38000 and 0, so the level form appears, labelled for logic 0; two zeros show
    // the polarity; two carriers hide both.
    const bool polarity = one == 0 && zero == 0;
    if (one != 0 && zero == 0)
        SetDlgItemText(kLevelFormLabel, zh ? "逻辑0的电平表示方式" : "Level repr type of logic 0");
    if (one == 0 && zero != 0)
        SetDlgItemText(kLevelFormLabel, zh ? "逻辑1的电平表示方式" : "Level repr type of logic 1");
    for (UINT id : {kLevelFormLabel, kLevelForm})
        GetDlgItem(id)->ShowWindow(levelForm ? SW_SHOW : SW_HIDE);
    for (UINT id : {kPolarityLabel, kPolarity})
        GetDlgItem(id)->ShowWindow(polarity ? SW_SHOW : SW_HIDE);
}

void CNECSetupDlg::ShowControls()
{
    // The old value is restored at the end instead of false, since OnInitDialog calls this with
    // the flag already set and needs it to stay set.
    const bool exchanging = m_exchanging;
    m_exchanging = true;
    UpdateData(TRUE);
    ApplyCarrierRule();
    for (UINT id : {kFinalNameLabel, kFinalName, kFinalPositionLabel, kFinalPosition})
        GetDlgItem(id)->ShowWindow(m_settings->ShowFinal ? SW_SHOW : SW_HIDE);
    for (UINT id : {kInterNameLabel, kInterName, kInterPositionLabel, kInterPosition})
        GetDlgItem(id)->ShowWindow(m_settings->ShowIntermediate ? SW_SHOW : SW_HIDE);
    // Puts a carrier text that was replaced by "0" back into its edit. That raises EN_CHANGE
    // again, and the flag keeps OnCommand from calling this method without end.
    UpdateData(FALSE);
    m_exchanging = exchanging;
}

BOOL CNECSetupDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (code == EN_CHANGE && (id == kCarrier1 || id == kCarrier0)) {
        if (!m_exchanging) ShowControls();
        return TRUE;
    }
    if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case kShowFinal:
    case kShowInter: ShowControls(); return TRUE;
    case kAddType: m_types.AddNewType(); return TRUE;
    case kDeleteType:
        // An open edit is stored while its row number still belongs to the type it was typed for;
        // the removal shifts the later rows up.
        m_types.CommitEdit();
        m_types.DeleteFocusedType();
        return TRUE;
    case kImport: Import(); return TRUE;
    case kExport: Export(); return TRUE;
    // OK and Cancel arrive here as clicks and are left to the base class.
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL CNECSetupDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->idFrom != kTypes) return CDialog::OnNotify(wParam, lParam, result);
    if (header->code == NM_REPORT_VALUECHANGED) {
        const auto* item = reinterpret_cast<const NMREPORTRECORDITEM*>(lParam);
        // The grid has already taken the new text or colour, so ReadRows fetches it from the cell
        // and needs only the row and column.
        m_types.ReadRows(item->row, item->column);
    } else if (header->code == NM_REPORT_ADDROW) {
        m_types.AddNewType();
    } else if (header->code == NM_KEYDOWN) {
        if (reinterpret_cast<const NMKEY*>(lParam)->nVKey != kDeleteKey) return FALSE;
        m_types.DeleteFocusedType();
        *result = 1;
    }
    return TRUE;
}

void CNECSetupDlg::Import()
{
    m_types.CommitEdit();
    CFileDialog chooser(TRUE, "nec", kStartName, OFN_HIDEREADONLY, kFilter, this);
    if (chooser.DoModal() != IDOK) return;
    CString why;
    // The times in the file become sample counts at the grid's rate, the rate of all other bounds
    // in the table.
    if (!m_settings->LoadTypesXml(chooser.GetPathName(), m_rate, TRUE, &why)) {
        VYN_TRACE("NEC", "import refused: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);  // the table stays as it was
    }
    m_types.FillRows();
}

void CNECSetupDlg::Export()
{
    m_types.CommitEdit();
    CFileDialog chooser(FALSE, "nec", kStartName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
    if (chooser.DoModal() != IDOK) return;
    // SaveTypesXml takes a pointer because the same argument is the path when writing a file and
    // receives the XML otherwise, as in OnOK.
    CString path = chooser.GetPathName(), why;
    if (!m_settings->SaveTypesXml(&path, m_rate, TRUE, &why)) {
        VYN_TRACE("NEC", "export failed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    }
}

void CNECSetupDlg::OnOK()
{
    // An edit still open in a cell is not yet in PulseTypes and would be missing from the table
    // text written below.
    m_types.CommitEdit();
    UpdateData(TRUE);
    CNECSettings& s = *m_settings;
    // Both rows off would leave nothing to show: the final row comes back on.
    if (!s.ShowIntermediate && !s.ShowFinal) {
        s.ShowFinal = 1;
        ShowControls();
    }
    CString why;
    if (s.BusIndex < 0) {  // the capture has no bus to choose
        AfxMessageBox(m_language == kPlugLanguageChinese ? "请选择数据总线" : "Choose the data bus.",
                      MB_OK | MB_ICONWARNING);
        return;
    }
    // Without a capture there are no buses to check against, so only the values are tested.
    // Whichever check fails supplies the reason, and the dialog stays open.
    const bool busFits = m_info == nullptr || CheckBusRoles(CNECSettings::Form(), CNECSettings::Fields(), &s,
                                                            m_info->Buses, m_language, &why);
    if (!busFits || !s.CheckValues(m_language, &why)) {
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        return;
    }
    // With bus 2, "after" gives position 3 and "before" gives 2, the bus's own position, so the
    // constructor reads the same choice back next time.
    s.FinalRowPosition = s.BusIndex + (m_finalAfter == 1 ? 1 : 0);
    s.InterRowPosition = s.BusIndex + (m_interAfter == 1 ? 1 : 0);
    // The rate and the table text belong together: ReloadTypes later reads the text at SampleRate,
    // so both are written from m_rate.
    s.SampleRate = static_cast<float>(m_rate);
    s.SaveTypesXml(&s.TypeTableText, m_rate, FALSE, &why);
    EndDialog(IDOK);
}
