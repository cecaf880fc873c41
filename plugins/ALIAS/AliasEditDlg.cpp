#include "AliasEditDlg.h"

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

DialogTemplate EditorTemplate(bool chinese)
{
    DialogTemplate t;
    t.caption = "Dialog";
    t.width = 560;
    t.height = 420;
    auto add = [&t](UINT id, ControlKind kind, const char* text, int x, int y, int w, int h, DWORD style = 0) {
        DialogControl c;
        c.id = id;
        c.kind = kind;
        c.text = text;
        c.style = style;
        c.rect = RECT{x, y, x + w, y + h};
        t.controls.push_back(c);
    };
    add(kTable, ControlKind::ListCtrl, "", 12, 12, 420, 220, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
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

}  // namespace

BOOL ImportAliasFile(const CString& path, CAliasList* rows, CString* why)
{
    CString text;
    try {
        CFile file(path, CFile::modeRead);
        const ULONGLONG length = file.GetLength();
        if (length > kMaxAliasTextBytes) {
            why->Format("\"%s\" has %llu bytes; an alias table is at most %zu", path.GetString(),
                        static_cast<unsigned long long>(length), kMaxAliasTextBytes);
            return FALSE;
        }
        std::string bytes(static_cast<size_t>(length), '\0');
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));  // up to a zero byte
        text = bytes.c_str();
    } catch (const CException& e) {
        why->Format("%s could not be opened (%s)", path.GetString(), e.what());
        return FALSE;
    }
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
    return WriteExportFile(path, AliasListToXml(rows), why);
}

CAliasEditDlg::CAliasEditDlg(const CAliasList& rows, int language, CWnd* parent)
    : CDialog(static_cast<UINT>(PlugDialogResource(kChineseTemplate, language)), parent),
      m_rows(rows),
      m_language(language)
{}

void CAliasEditDlg::RegisterTemplates(HINSTANCE module)
{
    RegisterDialog(module, kChineseTemplate, EditorTemplate(true));
    RegisterDialog(module, kChineseTemplate | 1, EditorTemplate(false));
}

BOOL CAliasEditDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    m_list.InsertColumn(0, "DATA", LVCFMT_CENTER, 104);
    m_list.InsertColumn(1, "NAME", LVCFMT_CENTER, 104);
    m_list.InsertColumn(2, "COLOR", LVCFMT_CENTER, 80);
    m_list.InsertColumn(3, "SHOW", LVCFMT_CENTER, 60);
    m_colour.SetColor(m_working.colour);
    FillList();
    return TRUE;
}

void CAliasEditDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, static_cast<int>(kTable), m_list);
    DDX_Control(dx, static_cast<int>(kPattern), m_pattern);
    DDX_Control(dx, static_cast<int>(kAlias), m_alias);
    DDX_Control(dx, static_cast<int>(kColour), m_colour);
    DDX_Text(dx, static_cast<int>(kPattern), m_working.data);
    DDX_Text(dx, static_cast<int>(kAlias), m_working.value);
    DDX_Check(dx, static_cast<int>(kShown), m_working.show);
}

void CAliasEditDlg::FillList()
{
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const int item = m_list.InsertItem(static_cast<int>(i), m_rows[i].data);
        m_list.SetItemText(item, 1, m_rows[i].value);
        m_list.SetItemText(item, 2, ColourText(m_rows[i].colour));
        m_list.SetItemText(item, 3, m_rows[i].show ? "TRUE" : "FALSE");
    }
}

int CAliasEditDlg::Selected() const
{
    const int item = m_list.GetNextItem(-1, LVNI_SELECTED);
    return item >= 0 && static_cast<size_t>(item) < m_rows.size() ? item : -1;
}

CAliasEntry CAliasEditDlg::Working()
{
    UpdateData(TRUE);
    m_working.colour = m_colour.GetColor() & 0xFFFFFF;
    return m_working;
}

BOOL CAliasEditDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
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
            m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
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
    if (!ExportAliasFile(chooser.GetPathName(), m_rows, &why)) {
        VYN_TRACE("ALIAS", "export failed: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    }
}
