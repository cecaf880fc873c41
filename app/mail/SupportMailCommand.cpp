/*
 * Gathers the texts for a support mail and sends it. In the built-in language each dialog object
 * first serves as the loader of its saved details and is opened only if they yield no text;
 * otherwise the mail carries the recipient alone.
 */
#include "mail/SupportMailCommand.h"

#include "mail/UserInfoDlg.h"

namespace {

// The details' text, after asking for them once when the saved ones are not enough.
template <class Dialog>
CString TextAskingIfEmpty(Dialog& dialog)
{
    CString text = dialog.GetInfoText(true);
    // Cancelling leaves the text empty, and the mail is still composed without those lines.
    if (text.IsEmpty() && dialog.DoModal() == IDOK) text = dialog.GetInfoText(true);
    return text;
}

}  // namespace

bool SendSupportMail(const SupportMailSources& sources, bool builtInLanguage, const CString& versionText, HWND owner)
{
    CSupportMail mail(sources.recipient);
    if (builtInLanguage) {
        CUserInfoDlg userDialog(sources.userDetailsPath);
        CDevInfoDlg deviceDialog(sources.deviceDetailsPath, sources.detect);
        const CString userText = TextAskingIfEmpty(userDialog);
        const CString deviceText = TextAskingIfEmpty(deviceDialog);
        const SupportMailText text = ComposeSupportMail(true, userText, deviceText, versionText);
        mail.SetSubject(text.subject);
        mail.SetBody(text.body);
    }
    return mail.Send(owner);
}
