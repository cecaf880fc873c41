/*
 * Edits an alias table in a dialog and moves such tables to and from files. The dialog works on
 * its own copy of the rows, which the caller takes over only after OK. The list control mirrors
 * that copy index by index and is refilled after a change, while m_working holds the one entry
 * shown in the edit controls. Selecting a row copies it into those controls; Add and Modify copy
 * the controls back into the rows.
 */
#include "AliasEditDlg.h"

#include <iterator>

#include "ILogicPlug.h"
#include "framework/KitRows.h"
#include "platform/core/CFile.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

using namespace alias_edit_ids;
using namespace vyn::ui;

namespace {

constexpr const char* kFilter = "ALIAS file|*.als||";
constexpr const char* kStartName = "Alias";

// The language changes only the labels. Ids, positions and styles are the same in both templates,
// so the handlers need not know which one is open.
DialogTemplate EditorTemplate(bool chinese)
{
    DialogTemplate t;
    t.caption = "Dialog";
    t.width = 560;
    t.height = 420;
    // Takes a position and a size and stores corners: the Import button at 444, 12 with size 104
    // by 28 gets the right edge 548 and the bottom edge 40.
    auto add = [&t](UINT id, ControlKind kind, const char* text, int x, int y, int w, int h, DWORD style = 0) {
        DialogControl c;
        c.id = id;
        c.kind = kind;
        c.text = text;
        c.style = style;
        c.rect = RECT{x, y, x + w, y + h};
        t.controls.push_back(c);
    };
    // Owner drawing is what brings the rows to OnDrawItem, and single selection lets Selected()
    // answer with one index. The selection stays visible while the user types in the edit
    // controls.
    add(kTable, ControlKind::ListCtrl, "", 12, 12, 420, 220,
        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED);
    add(kImport, ControlKind::PushButton, chinese ? "导入" : "Import", 444, 12, 104, 28);
    add(kExport, ControlKind::PushButton, chinese ? "导出" : "Export", 444, 48, 104, 28);
    add(IDC_STATIC, ControlKind::Static, chinese ? "数值" : "Numeric", 12, 250, 80, 20);
    add(kPattern, ControlKind::Edit, "", 96, 246, 180, 24);
    add(IDC_STATIC, ControlKind::Static, chinese ? "别名" : "Alias", 290, 250, 60, 20);
    add(kAlias, ControlKind::Edit, "", 352, 246, 196, 24);
    add(IDC_STATIC, ControlKind::Static, chinese ? "颜色" : "Color", 12, 288, 80, 20);
    add(kColour, ControlKind::OwnerDrawButton, "", 96, 284, 60, 24);
    add(kShown, ControlKind::CheckBox, chinese ? "显示此类型的数据" : "Show data of this type", 290, 286, 258, 20);
    add(kAdd, ControlKind::PushButton, chinese ? "增加" : "Add", 12, 326, 104, 28);
    add(kModify, ControlKind::PushButton, chinese ? "修改" : "Modify", 128, 326, 104, 28);
    add(kRemove, ControlKind::PushButton, chinese ? "删除" : "Remove", 244, 326, 104, 28);
    add(IDOK, ControlKind::DefPushButton, chinese ? "确定" : "OK", 340, 380, 100, 28);
    add(IDCANCEL, ControlKind::PushButton, chinese ? "取消" : "Cancel", 448, 380, 100, 28);
    return t;
}

// The editor's tooltips; the Chinese dialog alone shows them.
struct EditorTip {
    UINT id;
    const char* text;
};
// The tip for the pattern field states a rule users depend on: the digits written set the mask, so
// 0x3 compares under 0xF and 0x03 under 0xFF.
const EditorTip kEditorTips[] = {
    {kImport, "导入已经保存过的别名表"},
    {kExport, "导出现有别名表"},
    {kPattern,
     "请输入需要替换的数据，其数据类型可以为“0x?1,123,'a',0001?001b,F3H,0X45等”，注意0x3和0x03数据是不同的，"
     "前者掩码为0xF后者为0xFF。"},
    {kAlias, "请输入数据需要替换的别名。请不要输入太长以免无法完全显示。"},
    {kShown, "请选择此类型别名是否显示"},
    {kAdd, "插入当前节的设置"},
    {kRemove, "删除当前选择的节点，必须在已经选择过某个节点才能执行"},
    {kModify, "修改当前选择节点为当前的设置"},
};

constexpr COLORREF kRowWhite = RGB(255, 255, 255);
constexpr COLORREF kFocusedRow = RGB(0, 96, 204);
constexpr COLORREF kGridGrey = RGB(200, 200, 200);
constexpr int kCellInset = 3;
// Must match the place of the COLOR column in OnInitDialog and of the empty text in OnDrawItem.
constexpr int kColourColumn = 2;

}  // namespace

BOOL ImportAliasFile(const CString& path, CAliasList* rows, CString* why)
{
    CString text;
    try {
        CFile file(path, CFile::modeRead);
        const ULONGLONG length = file.GetLength();
        // Checked before the buffer is made, so the file's size cannot ask for more memory than
        // the limit allows.
        if (length > kMaxAliasTextBytes) {
            why->Format("\"%s\" has %llu bytes; an alias table is at most %zu", path.GetString(),
                        static_cast<unsigned long long>(length), kMaxAliasTextBytes);
            return FALSE;
        }
        // The buffer starts as zero bytes, so after a short read the cut at the first zero byte
        // drops the unread tail as well.
        std::string bytes(static_cast<size_t>(length), '\0');
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));  // up to a zero byte
        text = bytes.c_str();
    } catch (const CException& e) {
        why->Format("%s could not be opened (%s)", path.GetString(), e.what());
        return FALSE;
    }
    // The XML is read into a separate list, so a file that fails halfway does not touch the
    // caller's rows.
    CAliasList read;
    CString reason;
    if (!ReadAliasXml(text, &read, &reason)) {
        why->Format("%s: %s", path.GetString(), reason.GetString());
        return FALSE;
    }
    *rows = std::move(read);
    return TRUE;
}

BOOL ExportAliasFile(const CString& path, const CAliasList& rows, CString* why)
{
    // Uses the same XML form as the settings' table text, the form ImportAliasFile reads.
    return WriteExportFile(path, AliasListToXml(rows), why);
}

// The table as the dialog made it: its rows are drawn by this dialog, through the control the
// template made (a control subclassed onto it would not be the one that asks for its rows).
CListCtrl& CAliasEditDlg::List() const { return *static_cast<CListCtrl*>(GetDlgItem(static_cast<int>(kTable))); }

CAliasEditDlg::CAliasEditDlg(const CAliasList& rows, int language, CWnd* parent)
    : CDialog(static_cast<UINT>(PlugDialogResource(kChineseTemplate, language)), parent),
      m_rows(rows),
      m_language(language)
{}

void CAliasEditDlg::RegisterTemplates(HINSTANCE module)
{
    // Both templates have to be registered before the dialog is opened, since the constructor
    // names its template by id. The second id is the first with its lowest bit set, so
    // kChineseTemplate must be even or the two would share one id.
    RegisterDialog(module, kChineseTemplate, EditorTemplate(true));
    RegisterDialog(module, kChineseTemplate | 1, EditorTemplate(false));
}

BOOL CAliasEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The exchange binds m_colour to its button, which has to happen before SetColor below. The
    // columns likewise come before FillList, which writes texts into them.
    UpdateData(FALSE);
    List().InsertColumn(0, "DATA", LVCFMT_CENTER, 104);
    List().InsertColumn(1, "NAME", LVCFMT_CENTER, 104);
    List().InsertColumn(2, "COLOR", LVCFMT_CENTER, 80);
    List().InsertColumn(3, "SHOW", LVCFMT_CENTER, 60);
    m_colour.SetColor(m_working.colour);
    FillList();
    if (m_language == kPlugLanguageChinese) {
        for (const EditorTip& tip : kEditorTips) {
            CWnd* control = GetDlgItem(static_cast<int>(tip.id));
            if (control == nullptr) continue;
            // Each holder is allocated on its own, so its address stays the same while the vector
            // grows.
            m_tips.emplace_back(std::make_unique<CTipHolder>());
            m_tips.back()->SetTipText(*control, tip.text, TRUE);
        }
    }
    return TRUE;
}

// A table row: white, or blue while it has the focus; the pattern, the alias and "TRUE"/"FALSE"
// centred in their cells, the colour cell filled with the row's colour; grey lines between cells.
void CAliasEditDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT dis)
{
    // Other owner-drawn controls, such as the colour button, go on to the base class.
    if (id != static_cast<int>(kTable) || dis == nullptr || dis->pDC == nullptr) {
        CDialog::OnDrawItem(id, dis);
        return;
    }
    const auto row = static_cast<size_t>(dis->itemID);
    // Also catches the item id -1 that Windows sends for an empty list, since as an unsigned
    // number it lies beyond any row.
    if (row >= m_rows.size()) return;
    CDC& dc = *dis->pDC;
    // The blue background follows the selected state, not the keyboard focus.
    const bool focused = (dis->itemState & ODS_SELECTED) != 0;
    CRect whole(dis->rcItem);
    whole.top += 1;
    dc.FillSolidRect(&whole, focused ? kFocusedRow : kRowWhite);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(focused ? kRowWhite : RGB(0, 0, 0));
    CPen grid(PS_SOLID, 1, kGridGrey);
    CPen* previous = dc.SelectObject(&grid);
    const CAliasEntry& entry = m_rows[row];
    const CString texts[] = {entry.data, entry.value, CString(), entry.show ? "TRUE" : "FALSE"};
    int left = dis->rcItem.left;
    for (int column = 0; column < static_cast<int>(std::size(texts)); ++column) {
        // Cells are laid side by side from the row's left edge using the current widths, so they
        // follow a column the user resizes. With the starting widths and a left edge of 0, the
        // right edges are 104, 208, 288 and 348.
        CRect cell(left, dis->rcItem.top, left + List().GetColumnWidth(column), dis->rcItem.bottom);
        left = cell.right;
        dc.MoveTo(cell.right - 1, cell.top - 1);
        dc.LineTo(cell.right - 1, cell.bottom + 1);
        cell.DeflateRect(kCellInset, 0);
        if (column == kColourColumn) {
            CRect swatch(cell.left, cell.top + kCellInset, cell.right, cell.bottom - kCellInset);
            dc.FillSolidRect(&swatch, entry.colour);
        } else {
            // DT_NOPREFIX draws an ampersand in an alias as itself instead of underlining the next
            // letter.
            dc.DrawText(texts[column], &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    dc.MoveTo(dis->rcItem.left, dis->rcItem.bottom - 1);
    dc.LineTo(dis->rcItem.right, dis->rcItem.bottom - 1);
    // The old pen must be back in the device context before grid is destroyed, because a pen still
    // selected cannot be deleted.
    dc.SelectObject(previous);
}

// Runs in both directions, from the controls with UpdateData(TRUE) and to them with
// UpdateData(FALSE). The colour value is not exchanged here: Working() reads it from the button,
// and whoever changes m_working must call SetColor.
void CAliasEditDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, static_cast<int>(kPattern), m_pattern);
    DDX_Control(dx, static_cast<int>(kAlias), m_alias);
    DDX_Control(dx, static_cast<int>(kColour), m_colour);
    DDX_Text(dx, static_cast<int>(kPattern), m_working.data);
    DDX_Text(dx, static_cast<int>(kAlias), m_working.value);
    DDX_Check(dx, static_cast<int>(kShown), m_working.show);
}

void CAliasEditDlg::FillList()
{
    // Clearing the list also drops the selection, so a caller that wants to keep it has to set it
    // again.
    List().DeleteAllItems();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const int item = List().InsertItem(static_cast<int>(i), m_rows[i].data);
        List().SetItemText(item, 1, m_rows[i].value);
        List().SetItemText(item, 2, ColourText(m_rows[i].colour));
        List().SetItemText(item, 3, m_rows[i].show ? "TRUE" : "FALSE");
    }
}

int CAliasEditDlg::Selected() const
{
    const int item = List().GetNextItem(-1, LVNI_SELECTED);
    // The range check matters between a change to m_rows and the next FillList, when the list can
    // still hold more items than there are rows.
    return item >= 0 && static_cast<size_t>(item) < m_rows.size() ? item : -1;
}

CAliasEntry CAliasEditDlg::Working()
{
    UpdateData(TRUE);
    // Keeps the three colour bytes only: 0xFF00FF00 becomes 0x00FF00.
    m_working.colour = m_colour.GetColor() & 0xFFFFFF;
    return m_working;
}

BOOL CAliasEditDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    // Only clicks are handled here; other notices, such as a change in an edit control, go to the
    // base class. OK and Cancel reach it through the default case.
    if (HIWORD(static_cast<DWORD>(wParam)) != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
    case kAdd:
        if (m_rows.size() >= kMaxAliasRows) {
            AfxMessageBox(m_language == kPlugLanguageChinese ? "别名表已满。" : "The alias table is full.");
            return TRUE;
        }
        m_rows.push_back(Working());
        FillList();
        return TRUE;
    case kModify:
        if (const int row = Selected(); row >= 0) {
            m_rows[static_cast<size_t>(row)] = Working();
            FillList();
            // FillList dropped the selection, so the row is selected again and a second Modify
            // acts on the same row. After Remove nothing is selected, and a further Remove does
            // nothing until a row is picked.
            List().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        return TRUE;
    case kRemove:
        if (const int row = Selected(); row >= 0) m_rows.erase(m_rows.begin() + row);
        FillList();
        return TRUE;
    case kImport: Import(); return TRUE;
    case kExport: Export(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

BOOL CAliasEditDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == kTable && header->code == LVN_ITEMCHANGED) {
        // The notice also comes when a row loses its selection. Selected() is then -1 and the edit
        // controls keep what they show.
        if (const int row = Selected(); row >= 0) {  // the selected row into the edit controls
            m_working = m_rows[static_cast<size_t>(row)];
            m_colour.SetColor(m_working.colour);
            UpdateData(FALSE);
        }
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CAliasEditDlg::Import()
{
    CFileDialog chooser(TRUE, "als", kStartName, OFN_HIDEREADONLY, kFilter, this);
    if (chooser.DoModal() != IDOK) return;
    CString why;
    // A successful import replaces the whole table instead of adding to it. The change stays
    // inside the dialog, so Cancel still discards it.
    if (!ImportAliasFile(chooser.GetPathName(), &m_rows, &why)) {
        VYN_TRACE("ALIAS", "import refused: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);  // the table stays as it was
        return;
    }
    FillList();
}

void CAliasEditDlg::Export()
{
    CFileDialog chooser(FALSE, "als", kStartName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
    if (chooser.DoModal() != IDOK) return;
    CString why;
    // Writes the rows as they stand in the dialog, including changes not yet confirmed with OK.
    // Text typed into the edit controls counts only once Add or Modify has taken it.
    if (!ExportAliasFile(chooser.GetPathName(), m_rows, &why)) {
        VYN_TRACE("ALIAS", "export failed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    }
}
