/*
 * Lets the user choose a measurement's two marks, its kind and its signal, and supplies the
 * strings that the dialog and the measurement pane share. The caller sets m_item, runs the dialog
 * and reads m_item back after OK. On opening, the lists are filled first, then the data exchange
 * selects the stored values, and last come defaults for those still empty. The chosen kind decides
 * whether the signal list is visible.
 */
#include "measure/MarkToMarkDlg.h"

#include <mutex>

#include "platform/ui/DialogRegistration.h"
#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"

// Registers the strings on the first call, so callers need no set-up and may come in any order;
// call_once keeps the registration single even across threads.
CString MeasureString(UINT id)
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {
                                     {IDS_MEASURE_KIND_FIRST + kMeasureInterval, "间隔"},
                                     {IDS_MEASURE_KIND_FIRST + kMeasureFrequency, "计算频率"},
                                     {IDS_MEASURE_KIND_FIRST + kMeasureDutyRatio, "占空比"},
                                     {IDS_MEASURE_KIND_FIRST + kMeasureEdges, "统计跳变"},
                                     {IDS_MEASURE_KIND_FIRST + kMeasureRisingEdges, "统计上升沿"},
                                     {IDS_MEASURE_KIND_FIRST + kMeasureFallingEdges, "统计下降沿"},
                                     {IDS_MEASURE_KIND_FIRST + kMeasureMinPulseWidth, "最小脉宽"},
                                     {IDS_MEASURE_DELETE, "删除(&D)"},
                                     {IDS_MEASURE_PROPERTIES, "属性(&P)..."},
                                     {IDS_MEASURE_ADD, "增加(&A)..."},
                                 });
    });
    return LoadModuleString(id);
}

// The range check comes before the cast: a kind of -1 would otherwise wrap and address the string
// just before the first kind.
CString MeasureKindText(int kind)
{
    return kind >= 0 && kind < kMeasureKinds ? MeasureString(IDS_MEASURE_KIND_FIRST + static_cast<UINT>(kind)) : "";
}

void RegisterMarkToMarkDialog()
{
    MeasureString(IDS_MEASURE_ADD);  // the texts the dialog and the pane share
    using vyn::ui::ControlKind;
    vyn::ui::RegisterDialogOnce(AfxGetInstanceHandle(), IDD_MARK_TO_MARK, "增加测量显示", 330, 200,
                                {
                                    {IDC_STATIC, ControlKind::Static, "选择标签:"},
                                    {IDC_MEASURE_FROM, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
                                    {IDC_STATIC, ControlKind::Static, "To"},
                                    {IDC_MEASURE_TO, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
                                    {IDC_STATIC, ControlKind::Static, "测量项目:"},
                                    {IDC_MEASURE_KIND, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
                                    {IDC_MEASURE_SIGNAL, ControlKind::ComboDropList, "", WS_VSCROLL | WS_TABSTOP},
                                    {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "确定"},
                                    {static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "取消"},
                                    {kHelpButton, ControlKind::PushButton, "帮助(&H)..."},
                                });
}

// Marks and buses are held by reference, so both must outlive the dialog.
CMarkToMarkDlg::CMarkToMarkDlg(const WaveMarkArray& marks, const BusArray& buses, CWnd* parent)
    : CDialog(IDD_MARK_TO_MARK, parent, AfxGetInstanceHandle()),
      m_marks(marks),
      m_buses(buses)
{
    RegisterMarkToMarkDialog();
    MapCommand(kHelpButton, [this] { vyn::ui::ShowApplicationHelpTopic(m_hWnd, "xiangxishuom/measuredailog.htm"); });
    // Only the kind is copied to m_item at once, because UpdateSignalList reads it there. The
    // other choices wait for the data exchange.
    MapControlNotify(CBN_SELCHANGE, IDC_MEASURE_KIND, [this] {
        m_item.kind = m_kind.GetCurSel();
        UpdateSignalList();
    });
}

BOOL CMarkToMarkDlg::OnInitDialog()
{
    m_from.SubclassDlgItem(IDC_MEASURE_FROM, this);
    m_to.SubclassDlgItem(IDC_MEASURE_TO, this);
    m_kind.SubclassDlgItem(IDC_MEASURE_KIND, this);
    m_signal.SubclassDlgItem(IDC_MEASURE_SIGNAL, this);
    for (const size_t i : MarksOnSamples(m_marks)) {  // nothing to measure from or to at the others
        m_from.InsertString(-1, m_marks[i].name);
        m_to.InsertString(-1, m_marks[i].name);
    }
    // Inserting at -1 appends without sorting, so an entry's position equals its kind. Both the
    // index exchange and the selection handler depend on that.
    for (int kind = 0; kind < kMeasureKinds; ++kind)
        m_kind.InsertString(-1, MeasureKindText(kind));
    // A bus with one channel is listed by its name, a wider one by channel: three channels of "D"
    // give "D[0]", "D[1]" and "D[2]". The index counts the channels set in Mask, not their bit
    // positions, and a bus without channels adds nothing.
    for (const BusDef& bus : m_buses) {
        const int width = static_cast<int>(bus.Mask.count());
        if (width == 1) m_signal.InsertString(-1, bus.Name);
        for (int j = 0; width > 1 && j < width; ++j) {
            CString name;
            name.Format("%s[%d]", bus.Name.GetString(), j);
            m_signal.InsertString(-1, name);
        }
    }
    // Must come after the lists are filled, since a stored name or index can be selected only if
    // its entry exists.
    CDialog::OnInitDialog();  // the values into the controls
    // A new measurement starts from the first listed mark to the last, so marks A, B and C give A
    // to C. A stored name is not replaced by a default.
    if (m_item.fromMark.IsEmpty() && m_from.GetCount()) m_from.SetCurSel(0);
    if (m_item.toMark.IsEmpty() && m_to.GetCount()) m_to.SetCurSel(m_to.GetCount() - 1);
    UpdateSignalList();
    return TRUE;
}

// The signal list is shown for the kinds that read one signal.
void CMarkToMarkDlg::UpdateSignalList()
{
    // Relies on the order of the kinds: those up to kMeasureFrequency need no signal, those above
    // it do. A new kind must be numbered on the right side.
    const bool shown = m_item.kind > kMeasureFrequency;
    m_signal.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    // A default is chosen only if nothing is stored or selected, so a pick survives switching to a
    // kind that hides the list and back.
    if (shown && m_item.third.IsEmpty() && m_signal.GetCount() && m_signal.GetCurSel() < 0) m_signal.SetCurSel(0);
}

// Marks and signal are exchanged as text, the kind as a position. The signal is exchanged even
// while its list is hidden.
void CMarkToMarkDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_CBString(dx, IDC_MEASURE_FROM, m_item.fromMark);
    DDX_CBString(dx, IDC_MEASURE_TO, m_item.toMark);
    DDX_CBIndex(dx, IDC_MEASURE_KIND, m_item.kind);
    DDX_CBString(dx, IDC_MEASURE_SIGNAL, m_item.third);
}
