/*
 * Shows the details of a detected analyzer in a dialog and stores them in a record file. The
 * constructor loads the saved record, so GetInfoText can answer before the dialog has been opened.
 * Opening it replaces those details in memory by a fresh detection or by the not-connected texts,
 * and OnDetect repeats the detection on request. The details reach the controls through
 * DoDataExchange and the file through OnOK.
 */
#include "mail/DevInfoDlg.h"

#include <mutex>

#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"

void RegisterDevInfoDialog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using vyn::ui::ControlKind;
        static const char* const kLabels[kDeviceFieldCount] = {"设备型号", "USB通信协议版本", "固件版本", "算法版本",
                                                               "序列号"};
        vyn::ui::DialogTemplate t;
        t.caption = "设备信息";
        for (int field = 0; field < kDeviceFieldCount; ++field) {
            t.controls.push_back({IDC_STATIC, ControlKind::Static, kLabels[field]});
            const ControlKind kind = field == kDevType ? ControlKind::ComboEditable : ControlKind::Edit;
            t.controls.push_back({kDeviceFieldControls[static_cast<size_t>(field)], kind, "", WS_DISABLED});
        }
        t.controls.push_back({IDC_DETECT_DEVICE, ControlKind::PushButton, "自动获取", WS_TABSTOP});
        t.controls.push_back({static_cast<UINT>(IDOK), ControlKind::DefPushButton, "确定"});
        t.controls.push_back({static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "取消"});
        vyn::ui::RegisterDialog(AfxGetInstanceHandle(), IDD_DEVICE_INFO, t);
    });
}

// m_path is declared before m_details, so it is already set when the load reads it.
CDevInfoDlg::CDevInfoDlg(CString path, Detector detect, CWnd* parent)
    : CDialog(IDD_DEVICE_INFO, parent, AfxGetInstanceHandle()),
      m_path(std::move(path)),
      m_detect(std::move(detect)),
      m_details(LoadDeviceDetails(m_path))
{
    RegisterDevInfoDialog();
    MapControlNotify(BN_CLICKED, IDC_DETECT_DEVICE, [this] { OnDetect(); });
}

BOOL CDevInfoDlg::OnInitDialog()
{
    // This comes before the base call, whose data exchange copies m_details into the controls. A
    // failed detection discards the loaded record as well.
    if (!m_detect(&m_details)) m_details = DeviceNotConnectedDetails();
    const BOOL result = CDialog::OnInitDialog();
    for (UINT id : kDeviceFieldControls)
        if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(FALSE);
    return result;
}

void CDevInfoDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    for (int field = 0; field < kDeviceFieldCount; ++field) {
        const int id = static_cast<int>(kDeviceFieldControls[static_cast<size_t>(field)]);
        // A reference, since the same exchange reads the controls on UpdateData(TRUE) and fills
        // them on UpdateData(FALSE).
        CString& value = m_details.fields[static_cast<size_t>(field)];
        if (field == kDevType)
            DDX_CBString(dx, id, value);
        else
            DDX_Text(dx, id, value);
    }
}

void CDevInfoDlg::OnDetect()
{
    // Detecting into a local keeps the shown details when no analyzer answers.
    DeviceDetails detected;
    if (!m_detect(&detected)) {
        AfxMessageBox(kNoDeviceOnlineText, MB_OK);
        return;
    }
    m_details = detected;
    UpdateData(FALSE);
}

void CDevInfoDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    SaveDeviceDetails(m_details, m_path);
    EndDialog(IDOK);
}
