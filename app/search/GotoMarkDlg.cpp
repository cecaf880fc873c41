/*
 * Fills a two-column list with marks, takes the selected row back to a mark index and hands that
 * index to the wave pane. Rows and marks are numbered apart, because marks without a sample get no
 * row, so m_markOfRow, built when the dialog opens, carries the link until OK is pressed. The
 * marks are held by reference and must outlive the dialog.
 */
#include "search/GotoMarkDlg.h"

#include <mutex>

#include "ScaledValue.h"
#include "platform/ui/DialogRegistration.h"
#include "platform/ui/Resources.h"

void RegisterGotoMarkDialog()
{
    vyn::ui::RegisterDialogOnce(
        AfxGetInstanceHandle(), IDD_GOTO_MARK, "到特定标签", 360, 260,
        {
            {IDC_MARK_LIST, vyn::ui::ControlKind::ListCtrl, "", LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP},
            {static_cast<UINT>(IDOK), vyn::ui::ControlKind::DefPushButton, "确定"},
            {static_cast<UINT>(IDCANCEL), vyn::ui::ControlKind::PushButton, "取消"},
        });
    // call_once keeps the strings to one registration, though each dialog constructed comes
    // through here.
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {{IDS_MARK_COLUMN_NAME, "名称"}, {IDS_MARK_COLUMN_POSITION, "位置"}});
    });
}

CString MarkPositionText(LONGLONG position, float sampleRate)
{
    CString text;
    text.Format("%lld", static_cast<long long>(position));  // 64-bit positions in full
    // A rate of 0 would divide by zero, so the time is then left off. At 100 MHz sample 1500 gives
    // 1500 / 1e8 s, the 15us.
    if (sampleRate > 0) text += " (" + FormatScaledValue(static_cast<double>(position) / sampleRate, 0) + ")";
    return text;
}

CGotoMarkDlg::CGotoMarkDlg(const WaveMarkArray& marks, CWnd* parent, float sampleRate)
    : CDialog(IDD_GOTO_MARK, parent, AfxGetInstanceHandle()),
      m_marks(marks),
      m_sampleRate(sampleRate)
{
    RegisterGotoMarkDialog();
}

BOOL CGotoMarkDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_MARK_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    CString nameTitle, positionTitle;
    vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), IDS_MARK_COLUMN_NAME, nameTitle);
    vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), IDS_MARK_COLUMN_POSITION, positionTitle);
    m_list.InsertColumn(0, nameTitle, LVCFMT_LEFT, 80);
    m_list.InsertColumn(1, positionTitle, LVCFMT_LEFT, 150);
    // A mark that marks no sample (the trigger mark of a capture without a trigger) has nowhere to go.
    m_markOfRow = MarksOnSamples(m_marks);
    for (const size_t mark : m_markOfRow) {
        const int row = m_list.InsertItem(m_list.GetItemCount(), m_marks[mark].name);
        m_list.SetItemText(row, 1, MarkPositionText(m_marks[mark].position, m_sampleRate));
    }
    return TRUE;
}

void CGotoMarkDlg::OnOK()
{
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    // With no row selected GetNextItem gives -1 and so does m_chosen. If mark 0 has no sample, row
    // 0 holds mark 1, hence the lookup.
    m_chosen = row >= 0 && static_cast<size_t>(row) < m_markOfRow.size()
                   ? static_cast<int>(m_markOfRow[static_cast<size_t>(row)])
                   : -1;
    CDialog::OnOK();
}

void GotoChosenMark(IWavePane& pane, CWnd* parent)
{
    CGotoMarkDlg dialog(*pane.GetMarks(), parent, pane.GetSampleRate());
    // OK can also close the dialog with no row selected, so the index is tested too.
    if (dialog.DoModal() == IDOK && dialog.m_chosen >= 0) pane.GotoMark(dialog.m_chosen);
}
