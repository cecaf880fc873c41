#pragma once
// CDeviceSelectDlg, dialog 203 "选择设备": the installed analyzers by name in a list box, the
// attached ones first, each marked attached or not; OK or a double click on a name takes the
// selected one. When none is attached the hint above the list says so.
#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"

inline constexpr UINT IDD_DEVICE_SELECT = 203;
inline constexpr UINT IDC_DEVICE_LIST = 1046;
inline constexpr UINT IDC_DEVICE_HINT = 1047;  // what to do, above the list
// The marks after each name and the hint when no analyzer is attached.
inline constexpr UINT IDS_DEVICE_ATTACHED = 62301;
inline constexpr UINT IDS_DEVICE_NOT_ATTACHED = 62302;
inline constexpr UINT IDS_NO_DEVICE_ATTACHED = 62303;

class CDeviceSelectDlg : public CDialog {
public:
    // `attached`, in the order of `names`, marks each one; without it no name is marked.
    explicit CDeviceSelectDlg(std::vector<CString> names, std::vector<bool> attached = {}, CWnd* parent = nullptr);

    std::vector<CString> m_names;
    std::vector<bool> m_attached;
    int m_selected = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CListBox m_list;
};

// Registers the dialog's template and texts with the program's resources (once; a language file
// may replace them).
void RegisterDeviceSelectDialog();
