#pragma once
// CDevInfoDlg, dialog 211: the analyzer's details for the support mail. They are detected, not
// typed: the fields are read-only, filled on opening and by "自动获取", written on OK.
#include <functional>

#include "mail/DeviceDetection.h"
#include "platform/ui/CDialog.h"

inline constexpr UINT IDD_DEVICE_INFO = 211;
inline constexpr UINT IDC_DETECT_DEVICE = 1091;
inline constexpr char kNoDeviceOnlineText[] =
    "there is no Device Online.\r\n没有任何设备在线，请插入相应设备重新获取。";
inline constexpr std::array<UINT, kDeviceFieldCount> kDeviceFieldControls = {1086, 1087, 1088, 1089, 1090};

class CDevInfoDlg : public CDialog {
public:
    using Detector = std::function<bool(DeviceDetails*)>;
    explicit CDevInfoDlg(CString path = DeviceDetailsPath(), Detector detect = DetectDevice, CWnd* parent = nullptr);

    CString GetInfoText(bool chinese) const { return m_details.InfoText(chinese); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    void OnDetect();

    CString m_path;
    Detector m_detect;
    DeviceDetails m_details;
};

void RegisterDevInfoDialog();
