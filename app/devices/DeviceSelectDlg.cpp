#include "DeviceSelectDlg.h"

#include <mutex>

#include "platform/ui/Resources.h"

namespace {
// 186 x 90 dialog units of "MS Shell Dlg" 8 (about 1.5 and 1.63 pixels per unit).
constexpr int kWidthPixels = 279;
constexpr int kHeightPixels = 0;  // as tall as the hint, the list and the buttons need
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
            {IDC_DEVICE_HINT, vyn::ui::ControlKind::Static, "选择新文档使用的分析仪（已连接的排在前面）："},
            {IDC_DEVICE_LIST, vyn::ui::ControlKind::ListBox, "", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
            {static_cast<UINT>(IDOK), vyn::ui::ControlKind::DefPushButton, "确定"},
            {static_cast<UINT>(IDCANCEL), vyn::ui::ControlKind::PushButton, "取消"},
        };
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_DEVICE_SELECT, t);
    });
}

CDeviceSelectDlg::CDeviceSelectDlg(std::vector<CString> names, CWnd* parent)
    : CDialog(IDD_DEVICE_SELECT, parent, AfxGetInstanceHandle()),
      m_names(std::move(names))
{
    RegisterDeviceSelectDialog();
    // A double click on a name acts as OK.
    MapControlNotify(LBN_DBLCLK, IDC_DEVICE_LIST, [this] { OnOK(); });
}

BOOL CDeviceSelectDlg::OnInitDialog()
{
    m_list.SubclassDlgItem(IDC_DEVICE_LIST, this);
    for (const CString& name : m_names)
        m_list.AddString(name);
    return CDialog::OnInitDialog();  // shows m_selected through data exchange
}

void CDeviceSelectDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_LBIndex(dx, IDC_DEVICE_LIST, m_selected);
}
