#pragma once
// CSamplePage, dialog 157 "采样": whether repeated runs save each capture, where and in which
// formats; and the driver's own settings window, hosted in a scrolling container. The sheet's OK
// and Cancel reach the driver's window first.
#include "platform/ui/CDialog.h"
#include "triggeredit/ContainerDlg.h"

class ILogicDevice;

inline constexpr UINT IDD_SAMPLE_PAGE = 157;
inline constexpr UINT IDC_REPEAT_SAVE = 1031, IDC_REPEAT_FOLDER = 1013, IDC_SAVE_WVX = 1032, IDC_SAVE_BINARY = 1033,
                      IDC_SAVE_CSV = 1034, IDC_DRIVER_PLACE = 1059, IDC_FOLDER_LABEL = 1060;

class CSamplePage : public CPropertyPage {
public:
    explicit CSamplePage(ILogicDevice* device);

    int m_repeatSave = 0;
    CString m_folder;
    int m_saveWvx = 0;
    int m_saveBinary = 0;
    int m_saveCsv = 0;

    CWnd* DriverWindow() const { return m_driverWindow; }
    CContainerDlg& Container() { return m_container; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void OnRepeatSave();

    ILogicDevice* m_device;
    CContainerDlg m_container;
    CWnd* m_driverWindow = nullptr;
};
