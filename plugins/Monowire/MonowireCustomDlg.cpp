/*
 * Edits a grid of 6 by 6 time limits and moves it between the edit boxes, the settings and XML
 * files. The member m_texts is the hub: UpdateData carries it to and from the edits,
 * ParseTimingXml fills it from a document, and BuildTimingXml turns it back into one. Settings and
 * files share these two methods, so a change of format belongs in both of them. SetSettings has to
 * come before the dialog opens, since the opening grid is read from there. The settings are
 * written on OK alone; import and export leave them as they are.
 */
#include "MonowireCustomDlg.h"

#include <memory>

#include "CXmlDoc.h"
#include "DialogRows.h"
#include "MonowireDocuments.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"
#include "platform/xml/XmlDocument.h"

using namespace monowire_ids;
using namespace vyn::ui;

namespace {

// Used when the file chooser returns OK with an empty path name.
constexpr const char* kDefaultFile = "E:\\Monowire.xml";
constexpr const char* kFilter = "配置文件(*.xml)|*.xml||";
// BuildTimingXml hangs two rows under each dataset by index, so the text must stay well-formed and
// keep its three datasets in this order.
constexpr const char* kSkeleton =
    "<Monowire name=\"1-Wire\" version=\"1.0\" id=\"1-Wire\"><dataset name=\"common\"/><dataset "
    "name=\"write\"/><dataset name=\"read\"/></Monowire>";
// The order is the column index of m_texts and of the edits, and must match the headings in
// CustomTemplate.
constexpr const char* kAttributes[CCustomDlg::kColumns] = {"lmin", "lmax", "hmin", "hmax", "min", "max"};
// Row r is child (r % 2) of dataset (r / 2): reset and response, then the 0 and 1 bits of write
// and of read.
constexpr const char* kVariableNames[CCustomDlg::kRows] = {"reset", "response", "0", "1", "0", "1"};
// For display only; these labels never reach the document.
constexpr const char* kRowLabels[CCustomDlg::kRows] = {"Reset", "response", "Write_0", "Write_1", "Read_0", "Read_1"};

// The six edits of a row have consecutive ids, so each entry of kCustomRowFirstEdit needs five
// more free ids after it.
UINT EditId(int row, int column) { return kCustomRowFirstEdit[row] + static_cast<UINT>(column); }

DialogTemplate CustomTemplate()
{
    constexpr int kLabelWidth = 80, kColumnWidth = 96, kEditWidth = 88, kLeft = 12;
    // 12 * 2 + 80 + 6 * 96 = 680 wide. The last column starts at 12 + 80 + 5 * 96 = 572 and its
    // edit ends at 660.
    CDialogRows rows("Dialog", true, kLeft * 2 + kLabelWidth + CCustomDlg::kColumns * kColumnWidth);
    const char* headings[CCustomDlg::kColumns] = {"低电平\r\n最小时间", "低电平\r\n最大时间", "高电平\r\n最小时间",
                                                  "高电平\r\n最大时间", "最小时间",           "最大时间"};
    for (int c = 0; c < CCustomDlg::kColumns; ++c)
        rows.Place(IDC_STATIC, ControlKind::Static, headings[c], kLeft + kLabelWidth + c * kColumnWidth, kEditWidth,
                   36);
    // The headings take two lines of text and are 36 high, which leaves 6 before the first row.
    rows.NextLine(42);
    for (int r = 0; r < CCustomDlg::kRows; ++r) {
        rows.Place(IDC_STATIC, ControlKind::Static, kRowLabels[r], kLeft, kLabelWidth - 6, 20);
        for (int c = 0; c < CCustomDlg::kColumns; ++c)
            rows.Place(EditId(r, c), ControlKind::Edit, "", kLeft + kLabelWidth + c * kColumnWidth, kEditWidth, 24);
        rows.NextLine(32);
    }
    // Tells the user that the unit is us and that a blank field is not checked.
    rows.Note("注：单位为us ; 空白代表不对该项进行考察");
    rows.Place(kImport, ControlKind::PushButton, "导入", kLeft, 90, 26);
    rows.Place(kExport, ControlKind::PushButton, "导出", kLeft + 96, 90, 26);
    rows.NextLine(26);
    return rows.Finish();
}

}  // namespace

void CCustomDlg::RegisterTemplate(HINSTANCE module) { RegisterDialog(module, kCustomDialog, CustomTemplate()); }

CCustomDlg::CCustomDlg(CWnd* parent) : CDialog(kCustomDialog, parent) {}

// Nothing is written to m_texts until the text has parsed, so a refused text leaves the grid as it
// was. Names are not compared: TRUE says that the text was XML, not that all six rows were found.
BOOL CCustomDlg::ParseTimingXml(const CString& text)
{
    CString reason;
    const std::unique_ptr<vyn::XmlDocument> doc = vyn::XmlDocument::Parse(text.str(), &reason);
    if (!doc) {
        VYN_TRACE("monowire", "custom timing: no XML document (%s)", reason.GetString());
        return FALSE;
    }
    const vyn::XmlElement root = doc->GetDocumentElement();
    for (int r = 0; r < kRows; ++r) {
        // Row 3, for example, is child 1 of dataset 1: the 1 bit of write.
        const vyn::XmlElement node = root.GetChild(r / 2).GetChild(r % 2);
        if (!node) continue;  // the row keeps its texts
        for (int c = 0; c < kColumns; ++c)
            node.GetAttribute(kAttributes[c], m_texts[static_cast<size_t>(r)][static_cast<size_t>(c)]);
    }
    return TRUE;
}

// The counterpart of ParseTimingXml. The names are written for the reader of the document; the
// position is what brings a row back to its place.
void CCustomDlg::BuildTimingXml(CString* out) const
{
    const std::unique_ptr<vyn::XmlDocument> doc = vyn::XmlDocument::Parse(kSkeleton);
    const vyn::XmlElement root = doc->GetDocumentElement();
    for (int r = 0; r < kRows; ++r) {
        vyn::XmlElement vab = doc->CreateElement("vab");
        vab.SetAttribute("name", kVariableNames[r]);
        for (int c = 0; c < kColumns; ++c)
            // A text XML cannot hold (a control character) is left out: no limit.
            if (!vab.SetAttribute(kAttributes[c], m_texts[static_cast<size_t>(r)][static_cast<size_t>(c)]))
                vab.SetAttribute(kAttributes[c], "");
        // Rows are appended in rising order, so the even row becomes child 0 and the odd one child
        // 1, as ParseTimingXml expects.
        root.GetChild(r / 2).AppendChild(vab);
    }
    *out = CString(kXmlDocHeader) + root.GetXml();
}

BOOL CCustomDlg::LoadFromSettings()
{
    if (m_settings == nullptr) return FALSE;
    return ParseTimingXml(m_settings->customTiming.IsEmpty() ? MonowireStandardTiming() : m_settings->customTiming);
}

BOOL CCustomDlg::ImportFile(const CString& path, CString* why)
{
    CString reason;
    const std::unique_ptr<vyn::XmlDocument> doc = vyn::XmlDocument::LoadFile(path, &reason);
    // The root is written out again behind the plug-in's own header, so a file's rows take the
    // same way in as those of the settings.
    if (!doc || !ParseTimingXml(CString(kXmlDocHeader) + doc->GetDocumentElement().GetXml())) {
        why->Format("\"%s\" was not read: %s", path.GetString(), reason.GetString());
        return FALSE;
    }
    return TRUE;
}

// Writes what m_texts holds, not what the edits show, so a caller with an open dialog has to run
// UpdateData(TRUE) first. The text is parsed again because saving is done by the document class;
// both steps report through the same reason.
BOOL CCustomDlg::ExportFile(const CString& path, CString* why) const
{
    CString text;
    BuildTimingXml(&text);
    CString reason;
    const std::unique_ptr<vyn::XmlDocument> doc = vyn::XmlDocument::Parse(text.str(), &reason);
    if (doc && doc->SaveFile(path, &reason)) return TRUE;
    why->Format("\"%s\" was not written: %s", path.GetString(), reason.GetString());
    return FALSE;
}

void CCustomDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int id = static_cast<int>(EditId(r, c));
            // The edit is attached before its text is exchanged. This runs for both directions,
            // and dx decides which way the text goes.
            DDX_Control(dx, id, m_edits[static_cast<size_t>(r)][static_cast<size_t>(c)]);
            DDX_Text(dx, id, m_texts[static_cast<size_t>(r)][static_cast<size_t>(c)]);
        }
    }
}

BOOL CCustomDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!LoadFromSettings()) return TRUE;
    UpdateData(FALSE);  // subclasses the edits
    // Has to follow the exchange, since the tips go to edits that are already attached. The tip
    // shows the input format, such as 12.5us; for other languages none is set.
    if (m_language == kPlugLanguageChinese)
        for (auto& row : m_edits)
            for (CMyStrEdit& edit : row)
                edit.SetTipText("请输入相应的时间限制，输入格式如：161us,46us,12.5us等");
    return TRUE;
}

BOOL CCustomDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    // The comma runs the handler and then returns TRUE, which marks the command as handled.
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id == kImport) return OnImport(), TRUE;
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED && id == kExport) return OnExport(), TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

void CCustomDlg::OnImport()
{
    CFileDialog chooser(TRUE, "xml", nullptr, OFN_HIDEREADONLY, kFilter, this);
    if (chooser.DoModal() != IDOK) return;
    const CString path =
        chooser.GetPathName().IsEmpty() ? vyn::DefaultDocumentPath(kDefaultFile) : chooser.GetPathName();
    CString why;
    if (!ImportFile(path, &why)) {
        VYN_TRACE("monowire", "custom timing import: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
        // Leaves before the exchange, so what the user has typed stays in the edits.
        return;
    }
    UpdateData(FALSE);
}

void CCustomDlg::OnExport()
{
    CFileDialog chooser(FALSE, "xml", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, this);
    if (chooser.DoModal() != IDOK) return;
    const CString path =
        chooser.GetPathName().IsEmpty() ? vyn::DefaultDocumentPath(kDefaultFile) : chooser.GetPathName();
    // Brings the typed texts into m_texts, which ExportFile reads.
    UpdateData(TRUE);
    CString why;
    if (!ExportFile(path, &why)) {
        VYN_TRACE("monowire", "custom timing export: %s", why.GetString());
        AfxMessageBox(why, MB_OK | MB_ICONWARNING);
    }
}

// Does the exchange and the closing itself instead of calling the base class. A failed exchange
// keeps the dialog open. The document stored here is not empty even if all limits are, so the next
// opening shows it and not the standard set.
void CCustomDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    if (m_settings != nullptr) BuildTimingXml(&m_settings->customTiming);
    EndDialog(IDOK);
}
