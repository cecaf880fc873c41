#pragma once
// The support mail: its subject and body, handing it to the desktop's mail program with
// xdg-email, and, when that fails, saving its text to a folder the user picks.
#include <string>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"
#include "settings/SettingFile.h"

inline constexpr char kSupportSubject[] = "逻辑分析仪技术支持:";
inline constexpr char kMailTextFolder[] = "EmailFile";
inline constexpr char kMailTextFile[] = "EmailText.txt";

struct SupportMailText {
    CString subject;
    CString body;
};

// The composed mail: in the built-in language the subject and the body with the user's and the
// device's lines and the version; in other languages nothing (the recipient only).
SupportMailText ComposeSupportMail(bool builtInLanguage, const CString& userText, const CString& deviceText,
                                   const CString& versionText);

class CSupportMail {
public:
    explicit CSupportMail(SupportContact recipient) : m_recipient(std::move(recipient)) {}
    void SetSubject(const CString& subject) { m_mail.subject = subject; }
    void SetBody(const CString& body) { m_mail.body = body; }

    // Hands the mail to the mail program; when that fails, offers to save it instead. True when sent.
    bool Send(HWND owner);

    std::vector<std::string> MailerArgv() const;
    CString SaveQuestion() const;
    // Writes "EmailText.txt" in folder/EmailFile, or in the folder itself when its path ends in '/'.
    bool SaveText(const CString& folder) const;

private:
    SupportContact m_recipient;
    SupportMailText m_mail;
};
