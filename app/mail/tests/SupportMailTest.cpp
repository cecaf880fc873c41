/*
 * Follows a support mail from composing its text, through starting the mail program, to the
 * fallback that saves the text to a file. FakeLauncher takes the place of the process launcher, so
 * nothing is really started and each request can be compared. The last test runs the whole chain:
 * two dialogs collect and save the details, and later mails reuse the saved files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "mail/SupportMail.h"
#include "mail/SupportMailCommand.h"
#include "platform/core/Process.h"
#include "platform/testkit/FileText.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"

namespace {

// Installs itself on construction and puts the previous launcher back on destruction, so it is
// active just for its scope. Run records the request and returns the outcome the test set
// beforehand; Launch always reports failure.
class FakeLauncher : public IProcessLauncher {
public:
    FakeLauncher() : m_previous(SetProcessLauncher(this)) {}
    ~FakeLauncher() override { SetProcessLauncher(m_previous); }
    ProcessOutcome Run(const ProcessRequest& request) override
    {
        requests.push_back(request);
        return outcome;
    }
    bool Launch(const std::vector<std::string>&, bool, CString*) override { return false; }

    ProcessOutcome outcome;
    std::vector<ProcessRequest> requests;

private:
    IProcessLauncher* m_previous;
};

const SupportContact kRecipient{"Support", "support@example.org", ""};
// The line of 61 stars that stands above and below the details in the body.
const CString kStars('*', 61);

}  // namespace

TEST(SupportMail, BodyInTheBuiltInLanguageAndNothingInOthers)
{
    const SupportMailText mail = ComposeSupportMail(true, "\tU\r\n", "\tD\r\n", "0.9.0");
    EXPECT_STREQ(mail.subject, "逻辑分析仪技术支持:");
    EXPECT_EQ(mail.body, "\r\n\r\n\r\n\r\n" + kStars +
                             "\r\n用户信息：\r\n\tU\r\n\r\n设备信息：\r\n\tD\r\n\r\n软件版本：\t0.9.0\r\n\r\n" +
                             kStars + "\r\n");
    // The same details go in, but another language yields neither subject nor body.
    const SupportMailText other = ComposeSupportMail(false, "\tU\r\n", "\tD\r\n", "0.9.0");
    EXPECT_TRUE(other.subject.IsEmpty());
    EXPECT_TRUE(other.body.IsEmpty());
}

// Each text is one element of the argument vector, so the shell characters in "B;$(x)" arrive
// unchanged. An empty subject or body is left out together with its option, and a missing address
// doesn't stop the mail from being started.
TEST(SupportMail, SentThroughXdgEmailAsAnArgumentVector)
{
    const struct {
        SupportContact recipient;
        const char *subject, *body;
        std::vector<std::string> argv;
    } cases[] = {
        {kRecipient,
         "S",
         "B;$(x)",
         {"xdg-email", "--utf8", "--subject", "S", "--body", "B;$(x)", "support@example.org"}},
        {kRecipient, "", "", {"xdg-email", "--utf8", "support@example.org"}},
        {{"", "", ""}, "S", "", {"xdg-email", "--utf8", "--subject", "S"}},   // no address set yet
        {{"", "--attach=/etc/passwd", ""}, "", "", {"xdg-email", "--utf8"}},  // never an option
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipient.address.str());
        FakeLauncher launcher;
        launcher.outcome.started = true;
        launcher.outcome.exitCode = 0;
        vyn::testkit::FakeDialogs dialogs;
        CSupportMail mail(c.recipient);
        mail.SetSubject(c.subject);
        mail.SetBody(c.body);
        EXPECT_TRUE(mail.Send(nullptr));
        ASSERT_EQ(launcher.requests.size(), 1u);
        EXPECT_EQ(launcher.requests[0].argv, c.argv);
        EXPECT_TRUE(dialogs.Boxes().empty());
    }
}

// A mailer that can't be started and one that exits with a code other than 0 are handled alike:
// one box asks whether to save the text. OK leads to the folder choice, anything saved goes to
// EmailText.txt.
TEST(SupportMail, AFailedMailerOffersToSaveTheText)
{
    const struct {
        const char* name;
        bool started;
        int exitCode;
        int answer;
        bool pickRoot;        // the picked folder's path ends in '/'
        const char* savedAt;  // nullptr: nothing saved
    } cases[] = {
        {"not installed, saved", false, -1, IDOK, false, "picked/EmailFile/EmailText.txt"},
        {"cancelled compose, saved at a root", true, 1, IDOK, true, "picked/EmailText.txt"},
        {"not saved", true, 3, IDCANCEL, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyn::testkit::TempFolder folder;
        FakeLauncher launcher;
        launcher.outcome.started = c.started;
        launcher.outcome.exitCode = c.exitCode;
        vyn::testkit::FakeDialogs dialogs;
        dialogs.AnswerNextBox(c.answer);
        // A picked path without a final slash gets an EmailFile subfolder; with one, as at a root,
        // the file goes straight into it.
        dialogs.AnswerNextFolder((folder / "picked" + (c.pickRoot ? "/" : "")).c_str());
        CSupportMail mail(kRecipient);
        mail.SetSubject("S");
        mail.SetBody("Body\r\n");
        // Send reports failure even when the text was saved, because no mail was handed over.
        EXPECT_FALSE(mail.Send(nullptr));
        ASSERT_EQ(dialogs.Boxes().size(), 1u);
        EXPECT_STREQ(dialogs.Boxes()[0].caption, "ERROR");
        EXPECT_NE(dialogs.Boxes()[0].text.Find("(support@example.org)?"), -1);
        if (!c.savedAt) {
            EXPECT_FALSE(std::ifstream(folder / "picked/EmailFile/EmailText.txt").good());
            continue;
        }
        // The saved file puts the recipient and subject lines before the body, since the file has
        // no other place for them.
        EXPECT_EQ(vyn::testkit::ReadFileText(folder / c.savedAt),
                  "\r\n收件人：Support<support@example.org>;\r\n邮件主题：S\r\nBody\r\n");
    }
}

TEST(SupportMail, AFirstMailAsksForTheDetailsThenSendsThem)
{
    // Neither file exists in the new folder, so both dialogs must appear before the mail can be
    // composed.
    vyn::testkit::TempFolder folder;
    SupportMailSources sources{(folder / "UserInfo.xml").c_str(), (folder / "VynTraceDeviceInfo.xml").c_str(),
                               kRecipient, [](DeviceDetails*) { return false; }};
    FakeLauncher launcher;
    launcher.outcome.started = true;
    launcher.outcome.exitCode = 0;
    vyn::testkit::ModalDriver modals;
    modals.Then([](CWnd& w) {  // the user's details
        // Company, address, contact, title and phone. The e-mail stays empty because the dialog
        // opens with the sender's address chosen.
        for (UINT id : {1095u, 1096u, 1077u, 1083u, 1078u})
            vyn::testkit::SetText(w, id, "x");
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    modals.Then([](CWnd& w) {  // the analyzer's, none connected
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    EXPECT_TRUE(SendSupportMail(sources, true, "0.9.0", nullptr));
    EXPECT_EQ(modals.Shown(), 2);
    ASSERT_EQ(launcher.requests.size(), 1u);
    // With a subject and a body present, the vector is xdg-email, --utf8, --subject, its text,
    // --body, its text, which puts the body at index 5.
    const std::string& body = launcher.requests[0].argv[5];
    EXPECT_NE(body.find("\t电子邮箱:使用发件箱\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\t设备类型:设备没有连接\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("软件版本：\t0.9.0\r\n"), std::string::npos) << body;

    // The details are saved now: the next mail asks nothing; in another language it has no text.
    launcher.requests.clear();
    EXPECT_TRUE(SendSupportMail(sources, true, "0.9.0", nullptr));
    EXPECT_TRUE(SendSupportMail(sources, false, "0.9.0", nullptr));
    // Still the two dialogs from the first mail: details saved as "not connected" count as
    // complete and are not asked for again.
    EXPECT_EQ(modals.Shown(), 2);
    ASSERT_EQ(launcher.requests.size(), 2u);
    EXPECT_EQ(launcher.requests[1].argv, (std::vector<std::string>{"xdg-email", "--utf8", "support@example.org"}));
}
