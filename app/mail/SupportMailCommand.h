#pragma once
// The about box's mail link: the support mail composed from the saved details (asking for them
// when they are missing) and handed to the mail program.
#include "mail/DevInfoDlg.h"
#include "mail/SupportMail.h"

struct SupportMailSources {
    CString userDetailsPath = UserDetailsPath();
    CString deviceDetailsPath = DeviceDetailsPath();
    SupportContact recipient;
    CDevInfoDlg::Detector detect = DetectDevice;
};

// True when the mail program took the mail.
bool SendSupportMail(const SupportMailSources& sources, bool builtInLanguage, const CString& versionText, HWND owner);
