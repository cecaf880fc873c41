#include "plughost/PlugManagerDlg.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "document/VynTraceDoc.h"
#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"
#include "plughost/PlugRows.h"

namespace {
constexpr int kNameColumn = 1;
constexpr int kScreenMargin = 40;  // the dialog grown for a long name keeps this much of the screen free
}  // namespace

void RegisterPlugManagerDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate t;
        t.caption = "插件管理器";
        // Wider and taller than the 203 x 186 dialog units, so that a plug-in's description shows
        // whole (four lines), the English buttons fit and the list shows 17 plug-ins at a time.
        t.width = 440;
        t.height = 500;
        t.controls = {
            {IDC_PLUG_REPORT, vyn::ui::ControlKind::Custom, "", 0, {10, 10, 430, 360}},
            {IDC_PLUG_DESCRIPTION, vyn::ui::ControlKind::Static, "描述:", 0, {10, 368, 430, 452}},
            {IDC_PLUG_SETTINGS, vyn::ui::ControlKind::PushButton, "设置(&S)...", 0, {10, 462, 100, 488}},
            {kHelpButton, vyn::ui::ControlKind::PushButton, "帮助(&H)...", 0, {106, 462, 196, 488}},
            {static_cast<UINT>(IDOK), vyn::ui::ControlKind::DefPushButton, "确定", 0, {250, 462, 336, 488}},
            {static_cast<UINT>(IDCANCEL), vyn::ui::ControlKind::PushButton, "取消", 0, {344, 462, 430, 488}},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_PLUG_MANAGER, t);
        vyn::ui::RegisterStrings(
            AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
            {{IDS_PLUG_COLUMN_USED, "使用"}, {IDS_PLUG_COLUMN_NAME, "名称"}, {IDS_PLUG_COLUMN_VERSION, "版本"}});
    });
}

CPlugManagerDlg::CPlugManagerDlg(CPlugHost& host, const PlugCaptureInfo& info, BOOL hideSettings, CWnd* parent)
    : CDialog(IDD_PLUG_MANAGER, parent, AfxGetInstanceHandle()),
      m_host(host),
      m_info(info),
      m_hideSettings(hideSettings)
{
    RegisterPlugManagerDialog();
    MapCommand(IDC_PLUG_SETTINGS, [this] { OnSettings(); });
    MapCommand(kHelpButton, [this] { vyn::ui::ShowApplicationHelpTopic(m_hWnd, "chajianfenxi/concept/add.htm"); });
}

CPlugManagerDlg::~CPlugManagerDlg() { ListenForLaterConfirmations(false); }

BOOL CPlugManagerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_report.SubclassDlgItem(IDC_PLUG_REPORT, this);
    auto text = [](UINT id) {
        CString title;
        vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), id, title);
        return title;
    };
    // The list only shows the plug-ins: the box is the one thing a click changes. It keeps the
    // entries' order (row i is entry i), so no column sorts.
    m_report.AllowEdit(FALSE);
    for (const auto& [item, title, width] :
         {std::tuple{0, IDS_PLUG_COLUMN_USED, 40}, std::tuple{1, IDS_PLUG_COLUMN_NAME, 280},
          std::tuple{2, IDS_PLUG_COLUMN_VERSION, 80}})
        m_report.AddColumn(new CReportColumn(item, text(title), width))->SetSortable(FALSE);
    GetDlgItemText(IDC_PLUG_DESCRIPTION, m_descriptionLabel);
    if (m_hideSettings)
        if (CWnd* settings = GetDlgItem(IDC_PLUG_SETTINGS)) settings->ShowWindow(SW_HIDE);

    m_report.ResetContent();
    m_host.Discover();
    const int language = ProgramCodePage() == kPlugLanguageChinese ? kPlugLanguageChinese : kPlugLanguageEnglish;
    for (int i = 0; i < m_host.GetCount(); ++i) {
        CPlugEntry& entry = m_host.GetEntry(i);
        entry.Plug()->SetLanguage(language);
        m_report.AddRecord(new CPlugRecord(entry.used == kPlugUsed, entry.GetName(), entry.GetVersion()));
    }
    m_report.Populate();
    FitNameColumn();
    ListenForLaterConfirmations(true);
    return TRUE;
}

// The name column shows the longest name whole ("BMS and off-board charger communication
// protocol"); the dialog grows by what the list then lacks, as far as the screen allows.
void CPlugManagerDlg::FitNameColumn()
{
    CReportColumn* name = m_report.GetColumn(kNameColumn);
    if (!name) return;
    name->SetWidth(std::max(name->GetWidth(), m_report.GetBestFitWidth(kNameColumn)));
    m_report.Populate();
    CRect list;
    m_report.GetClientRect(&list);
    // A list longer than it shows keeps room for its scroll bar.
    const int bar = m_report.GetRowCount() > m_report.GetVisibleRowCount() ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    if (m_report.GetTotalWidth() + bar > list.Width()) GrowWidth(m_report.GetTotalWidth() + bar - list.Width());
}

// The list and the description widen by `extra`, OK and Cancel keep to the right edge.
void CPlugManagerDlg::GrowWidth(int extra)
{
    CRect dialog;
    GetWindowRect(&dialog);
    extra = std::min(extra, GetSystemMetrics(SM_CXSCREEN) - kScreenMargin - dialog.Width());
    if (extra <= 0) return;
    SetWindowPos(nullptr, 0, 0, dialog.Width() + extra, dialog.Height(), SWP_NOMOVE | SWP_NOZORDER);
    for (const auto& [id, widens] :
         {std::pair{IDC_PLUG_REPORT, true}, std::pair{IDC_PLUG_DESCRIPTION, true},
          std::pair{static_cast<UINT>(IDOK), false}, std::pair{static_cast<UINT>(IDCANCEL), false}}) {
        CWnd* control = GetDlgItem(static_cast<int>(id));
        if (!control) continue;
        CRect place;
        control->GetWindowRect(&place);
        ScreenToClient(&place);
        if (widens)
            place.right += extra;
        else
            place.OffsetRect(extra, 0);
        control->MoveWindow(place);
    }
}

void CPlugManagerDlg::ListenForLaterConfirmations(bool listen)
{
    for (int i = 0; i < m_host.GetCount(); ++i) {
        CPlugEntry& entry = m_host.GetEntry(i);
        if (!listen) {
            entry.SetConfirmedListener(nullptr);
            continue;
        }
        entry.SetConfirmedListener([this, &entry] {
            if (GetSafeHwnd() == nullptr) return;  // closed: its choices are taken over already
            for (int row = 0; row < m_host.GetCount(); ++row)
                if (&m_host.GetEntry(row) == &entry) TakeConfirmedSettings(row);
            m_report.Invalidate(FALSE);
        });
    }
}

// Rows keep the entries' order, so row i is entry i.
CPlugRecord* CPlugManagerDlg::RecordOf(int row) const { return static_cast<CPlugRecord*>(m_report.GetRecord(row)); }

void CPlugManagerDlg::OnSettings()
{
    const int row = m_report.GetFocusedRow();
    if (row < 0 || row >= m_host.GetCount()) return;
    if (m_host.GetEntry(row).Plug()->ShowSetup(&m_info)) TakeConfirmedSettings(row);
    m_report.Invalidate(FALSE);
}

void CPlugManagerDlg::TakeConfirmedSettings(int row)
{
    RecordOf(row)->GetItem(0)->SetChecked(TRUE);
    CPlugEntry& entry = m_host.GetEntry(row);
    if (entry.used == kPlugLoaded) entry.used = kPlugConfigured;
}

void CPlugManagerDlg::ShowDescription()
{
    const int row = m_report.GetFocusedRow();
    if (row < 0 || row >= m_host.GetCount()) return;
    SetDlgItemText(IDC_PLUG_DESCRIPTION, m_descriptionLabel + m_host.GetEntry(row).GetDescription());
}

BOOL CPlugManagerDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == IDC_PLUG_REPORT &&
        (header->code == NM_REPORT_FOCUSCHANGED || header->code == NM_REPORT_SELCHANGED)) {
        ShowDescription();
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

void CPlugManagerDlg::OnOK()
{
    std::vector<BOOL> checked;
    for (int row = 0; row < m_report.GetRowCount(); ++row)
        checked.push_back(RecordOf(row)->IsUsed());
    m_host.AcceptChoices(checked);
    CDialog::OnOK();
}

void RunPlugManager(CPlugHost& host, const BusArray& buses, ISampleSource& source, float sampleRate, IWavePane& pane,
                    CWnd* parent)
{
    const PlugCaptureInfo& info = host.BuildCaptureInfo(buses, source, sampleRate);
    CPlugManagerDlg dialog(host, info, FALSE, parent);
    if (dialog.DoModal() == IDOK)
        InsertPlugRows(host, info, source, pane);
    else
        host.DropUnused();
}
