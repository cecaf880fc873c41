#pragma once
// CDeviceSelectDlg, dialog 203 "选择设备": the installed analyzers by name in a list box, the
// attached ones first; OK or a double click on a name takes the selected one.
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

inline constexpr UINT IDD_DEVICE_SELECT = 203;
inline constexpr UINT IDC_DEVICE_LIST = 1046;
inline constexpr UINT IDC_DEVICE_HINT = 1047;  // what to do, above the list

class CDeviceSelectDlg : public CDialog {
public:
    explicit CDeviceSelectDlg(std::vector<CString> names, CWnd* parent = nullptr);

    std::vector<CString> m_names;
    int m_selected = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CListBox m_list;
};

// Registers the dialog's template with the program's resources (once; a language file may replace
// its texts).
void RegisterDeviceSelectDialog();
