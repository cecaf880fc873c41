#include "devices/DeviceSelectDlg.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/Resources.h"

namespace {
// Wider than its 186 x 90 dialog units, so that the hint above the list fits on one line.
constexpr int kWidthPixels = 340;  // the hint on one line in either language
constexpr int kHeightPixels = 0;   // as tall as the hint, the list and the buttons need
}  // namespace

void RegisterDeviceSelectDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::DialogTemplate t;
        t.caption = "选择设备";
        t.width = kWidthPixels;
        t.height = kHeightPixels;
        t.controls = {
            {IDC_DEVICE_HINT, vyn::ui::ControlKind::Static, "请选择分析仪（已连接的排在前面）："},
            {IDC_DEVICE_LIST, vyn::ui::ControlKind::ListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
            {static_cast<UINT>(IDOK), vyn::ui::ControlKind::DefPushButton, "确定"},
            {static_cast<UINT>(IDCANCEL), vyn::ui::ControlKind::PushButton, "取消"},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_DEVICE_SELECT, t);
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {
                                     {IDS_DEVICE_ATTACHED, "%s（已连接）"},
                                     {IDS_DEVICE_NOT_ATTACHED, "%s（未连接）"},
                                     {IDS_NO_DEVICE_ATTACHED, "没有连接分析仪；可选一个型号离线使用："},
                                 });
    });
}

CDeviceSelectDlg::CDeviceSelectDlg(std::vector<CString> names, std::vector<bool> attached, CWnd* parent)
    : CDialog(IDD_DEVICE_SELECT, parent, AfxGetInstanceHandle()),
      m_names(std::move(names)),
      m_attached(std::move(attached))
{
    RegisterDeviceSelectDialog();
    // A double click on a name acts as OK.
    MapControlNotify(LBN_DBLCLK, IDC_DEVICE_LIST, [this] { OnOK(); });
}

BOOL CDeviceSelectDlg::OnInitDialog()
{
    m_list.SubclassDlgItem(IDC_DEVICE_LIST, this);
    const bool marked = m_attached.size() == m_names.size() && !m_names.empty();
    for (size_t i = 0; i < m_names.size(); ++i) {
        CString entry = m_names[i];
        if (marked)
            entry.Format(LoadModuleString(m_attached[i] ? IDS_DEVICE_ATTACHED : IDS_DEVICE_NOT_ATTACHED),
                         m_names[i].GetString());
        m_list.AddString(entry);
    }
    if (marked && std::none_of(m_attached.begin(), m_attached.end(), [](bool a) { return a; }))
        SetDlgItemText(IDC_DEVICE_HINT, LoadModuleString(IDS_NO_DEVICE_ATTACHED));
    return CDialog::OnInitDialog();  // shows m_selected through data exchange
}

void CDeviceSelectDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_LBIndex(dx, IDC_DEVICE_LIST, m_selected);
}
