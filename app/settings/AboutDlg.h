#pragma once
// CAboutDlg, dialog 104: the program's and the connected analyzer's versions, the maker's web
// page and the support-mail link. The link composes the mail itself instead of opening its
// address.
#include <functional>

#include "mail/SupportDetails.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "settings/SettingFile.h"

struct AboutContent {
    CString versionText;
    bool deviceConnected = false;
    DeviceDetails device;  // its versions, when connected
    SupportContact contact;
};

class CAboutDlg : public CDialog {
public:
    CAboutDlg(AboutContent content, std::function<void(HWND)> sendMail, CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;

private:
    void FillVersions();

    AboutContent m_content;
    std::function<void(HWND)> m_sendMail;
    CListCtrl m_versions;
};

void RegisterAboutDialog();
// The about box's and the tools' strings in the program's module.
void RegisterAppCommandStrings();
CString AppCommandString(UINT id);
