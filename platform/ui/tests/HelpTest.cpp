// Help topics: where an installed topic is, the desktop's opener or the "not installed" message,
// F1 and the help commands' default handling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Process.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/Help.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"

namespace {

// The page path is the help file's path without its ".chm", followed by the topic. Backslashes in
// either part become slashes, and an empty topic means index.htm, so "/opt/prog/Help.chm" with
// "a\b.htm" gives "/opt/prog/Help/a/b.htm".
TEST(Help, InstalledPagesLieInAFolderNamedAfterTheHelpFile)
{
    // An empty page is the expected answer for a refused topic. The last row shows that a single
    // "." segment is refused as well as "..", although it would stay inside the folder.
    struct Case {
        const char* file;
        const char* topic;
        const char* page;
    } cases[] = {
        {"/opt/prog/Language/English\\Prog.chm", "/bus/i2cbus.htm", "/opt/prog/Language/English/Prog/bus/i2cbus.htm"},
        {"/opt/prog/Language/Chinese/Prog.chm", "", "/opt/prog/Language/Chinese/Prog/index.htm"},
        {"/opt/prog/Help.chm", "a\\b.htm", "/opt/prog/Help/a/b.htm"},
        {"/opt/prog/Help.chm", "/../../etc/passwd", ""},  // never outside the help folder
        {"/opt/prog/Help.chm", "a/./b.htm", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vyn::ui::InstalledHelpPage(c.file, c.topic), c.page) << c.file << " " << c.topic;
}

// Takes the place of the process launcher so that the tests can read the command line and choose
// whether the start succeeds, without starting a program.
class RecordingLauncher : public IProcessLauncher {
public:
    // One entry for each Launch call, holding the whole argument list with the program's name
    // first.
    std::vector<std::vector<std::string>> launched;
    CString failure;  // when set, nothing starts and this is why
    // Answers with a default outcome and records nothing, so only programs started through Launch
    // show up in the list.
    ProcessOutcome Run(const ProcessRequest&) override { return {}; }
    bool Launch(const std::vector<std::string>& argv, bool, CString* error) override
    {
        // Recorded before the failure is looked at, so a start that fails still counts as one
        // attempt.
        launched.push_back(argv);
        // The caller may pass no error string, so the reason is written only when there is
        // somewhere to put it.
        if (!failure.IsEmpty() && error) *error = failure;
        return failure.IsEmpty();
    }
};

// Swaps the process-wide launcher for the recording one during each test and collects message
// boxes in the fake dialogs. The launcher is a member, so it must be taken out again before the
// fixture is destroyed.
struct DesktopHelp : ::testing::Test {
    vyn::testkit::TempFolder folder;
    RecordingLauncher launcher;
    IProcessLauncher* previous = nullptr;
    vyn::testkit::FakeDialogs dialogs;
    // SetProcessLauncher hands back the launcher it replaces, which TearDown needs.
    void SetUp() override { previous = SetProcessLauncher(&launcher); }
    // Runs before the members are destroyed, so the process is not left pointing at a launcher
    // that no longer exists.
    void TearDown() override { SetProcessLauncher(previous); }
};

TEST_F(DesktopHelp, AnInstalledTopicOpensWithTheDesktopsOpener)
{
    // The help file itself is not created: only the page below the folder "Prog" has to exist for
    // the topic to count as installed.
    std::filesystem::create_directories(folder / "English/Prog/bus");
    std::ofstream(folder / "English/Prog/bus/i2cbus.htm") << "<html></html>";
    // The text before "::" is the help file and the text after it is the topic. The backslash
    // before "Prog.chm" has to be turned into a slash for the page to be found.
    const CString file = CString((folder / "English").c_str()) + "\\Prog.chm::/bus/i2cbus.htm";
    CWnd caller;
    ASSERT_TRUE(caller.CreateEx(0, nullptr, "caller", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // A page that was handed to the opener is answered with the caller's window handle, which is
    // why this test creates a real window.
    EXPECT_EQ(HtmlHelp(caller.m_hWnd, file, HH_DISPLAY_TOPIC, 0), caller.m_hWnd);
    // An assertion that stops the test, because the next line reads the first entry.
    ASSERT_EQ(launcher.launched.size(), 1u);
    EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", folder / "English/Prog/bus/i2cbus.htm"}));
    EXPECT_TRUE(dialogs.Boxes().empty());
}

// An installed page with no opener on the desktop: the user is told why nothing opened.
TEST_F(DesktopHelp, AnOpenerThatDoesNotStartIsReportedWithItsReason)
{
    std::filesystem::create_directories(folder / "English/Prog");
    // The call below names no topic, so the page looked for is index.htm.
    std::ofstream(folder / "English/Prog/index.htm") << "<html></html>";
    launcher.failure = "No such file or directory";
    EXPECT_EQ(HtmlHelp(nullptr, CString((folder / "English").c_str()) + "/Prog.chm", HH_DISPLAY_TOPIC, 0), nullptr);
    ASSERT_EQ(launcher.launched.size(), 1u);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    // The box has two lines: what failed, then the opener's name with the reason the launcher
    // gave.
    EXPECT_EQ(dialogs.Boxes()[0].text, "The help page could not be opened:\nxdg-open: No such file or directory");

    // A text registered under this id replaces the English first line. The second line stays as it
    // was, since it comes from the launcher.
    vyn::ui::RegisterString(AfxGetInstanceHandle(), AFX_IDP_FAILED_TO_LAUNCH_HELP, "无法打开帮助页面：");
    HtmlHelp(nullptr, CString((folder / "English").c_str()) + "/Prog.chm", HH_DISPLAY_TOPIC, 0);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text, "无法打开帮助页面：\nxdg-open: No such file or directory");
}

// The desktop's own opener, which starts but may find nothing to show the page with (a desktop
// without a browser): that is said as when it cannot start; a page it hands over is not.
TEST(DesktopOpener, AnOpenerThatFindsNoBrowserIsReportedLikeOneThatCannotStart)
{
    // This test does not use the DesktopHelp fixture: the launcher in place starts a real script,
    // and the result comes back through the event loop.
    vyn::testkit::TempFolder folder;
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::create_directories(folder / "English/Prog");
    std::ofstream(folder / "English/Prog/index.htm") << "<html></html>";
    const std::string opener = folder / "bin/xdg-open";
    const std::string done = folder / "opener-ended";
    // With only this folder on the PATH, "xdg-open" can only be the script written below. The
    // script needs nothing else from the PATH, as ":" and "exit" are built into the shell.
    vyn::testkit::ScopedEnv path("PATH", (folder / "bin").c_str());
    const struct {
        int exitCode;
        const char* reason;  // under the help's "could not be opened" line; none: nothing is said
    } cases[] = {
        {3, "xdg-open: found no program to show the page (exit status 3)"},
        {4, "xdg-open: the page was not shown (exit status 4)"},
        {0, nullptr},
    };
    for (const auto& c : cases) {
        // The marker of the round before must go, or the wait for it further down would end at
        // once.
        std::filesystem::remove(done);
        // The script leaves its marker and then ends with the round's exit code. The temporary
        // stream closes at the end of the statement, so the file is complete and no longer open
        // for writing when it is started.
        std::ofstream(opener) << "#!/bin/sh\n: > '" << done << "'\nexit " << c.exitCode << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        // Made anew in each round, so the boxes counted below belong to this exit code alone.
        vyn::testkit::FakeDialogs dialogs;
        CWnd caller;
        ASSERT_TRUE(caller.CreateEx(0, nullptr, "caller", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
        // The script starts in each round, so the answer is the caller's handle even for codes 3
        // and 4; their message can only follow once the script has ended.
        EXPECT_EQ(HtmlHelp(caller.m_hWnd, CString((folder / "English").c_str()) + "/Prog.chm", HH_DISPLAY_TOPIC, 0),
                  caller.m_hWnd);
        if (!c.reason) {
            // The opener has ended; what it would have said has had its time to arrive.
            vyn::ui::ProcessEventsFor(10000, [&] { return std::filesystem::exists(done); });
            // The marker is written before the script exits, so a little more time is needed for
            // the exit itself to be noticed.
            vyn::ui::ProcessEventsFor(300);
            EXPECT_TRUE(dialogs.Boxes().empty());
            continue;
        }
        // The wait ends as soon as a box appears; the number is only the upper limit.
        vyn::ui::ProcessEventsFor(10000, [&] { return !dialogs.Boxes().empty(); });
        ASSERT_EQ(dialogs.Boxes().size(), 1u) << c.exitCode;
        const CString text = dialogs.Boxes()[0].text;
        // Only the text after the first line break is compared, so the check does not depend on
        // the language of the line above it.
        EXPECT_EQ(text.Mid(text.Find('\n') + 1), c.reason) << text.GetString();
    }
}

// Nothing is created in the folder, so no page matches the topic. The opener must then not be
// tried at all, and the box replaces it.
TEST_F(DesktopHelp, AMissingTopicTellsTheUserHelpIsNotInstalled)
{
    const CString file = CString((folder / "English").c_str()) + "\\Prog.chm::/bus/spi.htm";
    EXPECT_EQ(HtmlHelp(nullptr, file, HH_DISPLAY_TOPIC, 0), nullptr);
    EXPECT_TRUE(launcher.launched.empty());
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text, "Help is not installed.");

    // In the program's language when it gives the text; no path for the user to puzzle over.
    vyn::ui::RegisterString(AfxGetInstanceHandle(), AFX_IDP_HELP_NOT_INSTALLED, "帮助没有安装。");
    // The same call again: the text is looked up when the box is shown, so the newly registered
    // one appears.
    HtmlHelp(nullptr, file, HH_DISPLAY_TOPIC, 0);
    ASSERT_EQ(dialogs.Boxes().size(), 2u);
    EXPECT_EQ(dialogs.Boxes()[1].text, "帮助没有安装。");
}

// A dialog-like window with an edit, as the plug-ins' settings dialogs are.
struct HelpKeys : ::testing::Test {
    // Collects the help requests, so the tests can check the file and topic asked for.
    vyn::testkit::FakeHelp help;
    CWnd dialog;
    CEdit edit;
    void SetUp() override
    {
        // The application's help file is process-wide state, which TearDown sets back to an empty
        // name.
        vyn::ui::SetApplicationHelpFile("/opt/prog/Language/English/Prog.chm");
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, "settings", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &dialog, 10));
        // The key tests send F1 to the edit, so the request has to travel from the control up to
        // its parent window.
        edit.SetFocus();
    }
    void TearDown() override { vyn::ui::SetApplicationHelpFile(""); }
};

TEST_F(HelpKeys, F1InAControlBecomesTheDialogsHelpCommand)
{
    int asked = 0;
    dialog.MapCommand(ID_HELP, [&] {
        ++asked;
        HtmlHelp(dialog.m_hWnd, "/opt/prog/Language/English/Prog.chm::/bus/i2cbus.htm", HH_DISPLAY_TOPIC, 0);
    });
    vyn::testkit::SendKey(edit, VK_F1);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].topic, "/bus/i2cbus.htm");
}

// Five requests are expected: one from F1, one from the button and one from each of the three
// command ids in the loop.
TEST_F(HelpKeys, WithoutAHandlerTheHelpCommandsOpenTheApplicationsHelp)
{
    vyn::testkit::SendKey(edit, VK_F1);
    CButton button;
    ASSERT_TRUE(button.Create("Help", WS_CHILD | WS_VISIBLE, CRect(0, 30, 80, 54), &dialog, ID_HELP));
    vyn::testkit::Click(dialog, ID_HELP);
    for (UINT id : {ID_HELP_FINDER, ID_CONTEXT_HELP, ID_DEFAULT_HELP})
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    ASSERT_EQ(help.requests.size(), 5u);
    for (const auto& request : help.requests) {
        EXPECT_EQ(request.file, "/opt/prog/Language/English/Prog.chm");
        // The default handling names the file alone, with no topic.
        EXPECT_EQ(request.topic, "");
    }
}

TEST_F(HelpKeys, AWindowThatAnswersTheHelpRequestKeepsItFromTheDefault)
{
    class OwnHelp : public CWnd {
    public:
        int requests = 0;

    protected:
        // Returning TRUE marks the request as answered, so no help command follows it.
        BOOL OnHelpInfo(HELPINFO* info) override
        {
            // Counts only a request that names control 10, the id given to the edit below, which
            // shows that the request tells where F1 was pressed.
            requests += info && info->iCtrlId == 10 ? 1 : 0;
            return TRUE;
        }
    } own;
    ASSERT_TRUE(own.CreateEx(0, nullptr, "own", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CEdit inside;
    ASSERT_TRUE(inside.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &own, 10));
    inside.SetFocus();
    vyn::testkit::SendKey(inside, VK_F1);
    EXPECT_EQ(own.requests, 1);
    EXPECT_TRUE(help.requests.empty());
}

}  // namespace
