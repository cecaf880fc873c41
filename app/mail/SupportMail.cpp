/*
 * Composes a support mail, hands it to xdg-email and falls back to saving its text in a folder.
 * Send drives the sequence: MailerArgv builds the command, and if that run fails SaveQuestion
 * supplies the prompt and SaveText writes the file. Subject and body are optional and are left off
 * the command line when empty.
 */
#include "mail/SupportMail.h"

#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace {

// The mail program opens its compose window and returns; one that hangs is not waited for forever.
constexpr DWORD kMailerTimeoutMs = 60000;

}  // namespace

// An empty user or device text leaves its heading in place and drops the blank line that would
// follow it.
SupportMailText ComposeSupportMail(bool builtInLanguage, const CString& userText, const CString& deviceText,
                                   const CString& versionText)
{
    if (!builtInLanguage) return {};
    CString text = CString("用户信息：\r\n") + userText + (userText.IsEmpty() ? "" : "\r\n");
    text += CString("设备信息：\r\n") + deviceText + (deviceText.IsEmpty() ? "" : "\r\n");
    text += CString("软件版本：") + "\t" + versionText + "\r\n";
    const CString separator('*', 61);
    // The four leading line breaks put the generated block, framed by two rows of 61 asterisks,
    // below the top of the message.
    return {kSupportSubject, "\r\n\r\n\r\n\r\n" + separator + "\r\n" + text + "\r\n" + separator + "\r\n"};
}

// Each value is an element of its own, so a body with spaces and line breaks stays one argument.
// With all parts set the order is --subject, the subject, --body, the body, then the address.
std::vector<std::string> CSupportMail::MailerArgv() const
{
    std::vector<std::string> argv = {"xdg-email", "--utf8"};
    if (!m_mail.subject.IsEmpty()) argv.insert(argv.end(), {"--subject", m_mail.subject.str()});
    if (!m_mail.body.IsEmpty()) argv.insert(argv.end(), {"--body", m_mail.body.str()});
    // A recipient read from the settings file must not pass for an option of xdg-email.
    if (!m_recipient.address.IsEmpty() && m_recipient.address[0] != '-') argv.push_back(m_recipient.address.str());
    return argv;
}

CString CSupportMail::SaveQuestion() const
{
    const CString address =
        m_recipient.address.IsEmpty() ? CString("support address not set in setting.xml") : m_recipient.address;
    return CString("邮箱系统加载失败！\r\n请检查你的邮件系统(目前仅支持Microsoft OutLook)。\r\n") +
           "或者通过其他方法发送邮件，邮箱地址 (" + address + ")?" + "\r\n\r\n是否另存附件和邮件内容?";
}

bool CSupportMail::Send(HWND owner)
{
    ProcessRequest request;
    request.argv = MailerArgv();
    request.timeoutMs = kMailerTimeoutMs;
    const ProcessOutcome outcome = GetProcessLauncher().Run(request);
    // The exit code counts only for a program that started and finished in time; anything else
    // goes on to the offer to save.
    if (outcome.started && !outcome.timedOut && outcome.exitCode == 0) return true;
    VYN_TRACE("support", "xdg-email failed (started %d, exit %d): %s", outcome.started, outcome.exitCode,
              outcome.error.GetString());

    auto& dialogs = vyn::ui::DialogService();
    if (dialogs.MessageBox({nullptr, SaveQuestion(), "ERROR", MB_OKCANCEL}) != IDOK) return false;
    CString folder;
    // An empty folder counts as a cancelled choice.
    if (!dialogs.ChooseFolder(owner, "Select folder", folder) || folder.IsEmpty()) return false;
    // The result is still false after a successful save, since true means that the mail program
    // took the mail.
    SaveText(folder);
    return false;
}

bool CSupportMail::SaveText(const CString& folder) const
{
    // "/tmp/a" gives "/tmp/a/EmailFile", while "/tmp/a/" is used as it is.
    const CString target = folder.Right(1) == "/" ? folder : vyn::JoinPath(folder, kMailTextFolder);
    vyn::CreateFolder(target, 0700);  // a folder that cannot be made shows up as the file's error
    const CString path = vyn::JoinPath(target, kMailTextFile);
    const CString text = "\r\n收件人：" + m_recipient.name + "<" + m_recipient.address + ">;\r\n" + "邮件主题：" +
                         m_mail.subject + "\r\n" + m_mail.body;
    // A file error is shown and becomes false here, so Send does not have to handle the exception.
    try {
        vyn::WriteFileReplacing(
            path, [&](CFile& file) { file.Write(text.GetString(), static_cast<UINT>(text.GetLength())); }, 0600);
    } catch (const CFileException& error) {
        VYN_TRACE("support", "cannot write %s: %s", path.GetString(), error.what());
        vyn::ui::DialogService().MessageBox({nullptr, error.what(), "ERROR", MB_OK});
        return false;
    }
    return true;
}
