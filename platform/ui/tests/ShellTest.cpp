// The application shell: the command line as the class library parses it, and right-to-left
// layout.
#include <gtest/gtest.h>

#include <vector>

#include <QAbstractButton>
#include <QGuiApplication>
#include <QWidget>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiApp.h"

using namespace vyn::ui;

namespace {

// Covers two settings that belong to the whole process: the program's arguments and the default
// layout direction. A table of argument lists goes straight into ParseCommandLine, then one list
// takes the longer way, through SetProgramArguments and a CWinApp. The layout test turns the
// process right-to-left before it builds a frame, then compares where two toolbar buttons land.
// Both settings outlast the objects that use them, so the tests put them back at their end.
TEST(CommandLine, ParsedAsTheClassLibraryDoes)
{
    // An unknown switch is skipped without ending the parse, so "-unknown b.wvx" still opens
    // b.wvx. After -pt the file comes first and the printer second, which is why "Office" is
    // expected as the printer.
    const struct {
        std::vector<CString> arguments;
        int command;
        const char* file;
        BOOL splash;
        const char* printer;
    } cases[] = {
        {{}, CCommandLineInfo::FileNew, "", TRUE, ""},
        {{"/home/me/总线.wvx"}, CCommandLineInfo::FileOpen, "/home/me/总线.wvx", TRUE, ""},
        {{"-nologo", "a.wvx"}, CCommandLineInfo::FileOpen, "a.wvx", FALSE, ""},
        {{"-P", "a.wvx"}, CCommandLineInfo::FilePrint, "a.wvx", TRUE, ""},
        {{"-pt", "a.wvx", "Office", "pdf", "lp0"}, CCommandLineInfo::FilePrintTo, "a.wvx", TRUE, "Office"},
        {{"-Embedding"}, CCommandLineInfo::FileNothing, "", FALSE, ""},
        {{"-unregserver"}, CCommandLineInfo::AppUnregister, "", TRUE, ""},
        {{"-unknown", "b.wvx"}, CCommandLineInfo::FileOpen, "b.wvx", TRUE, ""},
        {{"-"}, CCommandLineInfo::FileOpen, "-", TRUE, ""},  // a lone dash names a file
    };
    for (const auto& c : cases) {
        CCommandLineInfo info;
        ParseCommandLine(c.arguments, info);
        const CString line = c.arguments.empty() ? CString("(none)") : c.arguments[0];
        EXPECT_EQ(info.m_nShellCommand, c.command) << line.GetString();
        EXPECT_EQ(info.m_strFileName, c.file) << line.GetString();
        EXPECT_EQ(info.m_bShowSplash, c.splash) << line.GetString();
        EXPECT_EQ(info.m_strPrinterName, c.printer) << line.GetString();
    }
}

TEST(CommandLine, TheApplicationReadsTheProgramsArguments)
{
    // The first entry is the program's own name and must not be taken for the file. The count of 3
    // leaves out the closing null.
    const char* argv[] = {"vynTrace", "-nologo", "capture.wvx", nullptr};
    SetProgramArguments(3, argv);
    CWinApp app("shell test");
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_strFileName, "capture.wvx");
    EXPECT_FALSE(info.m_bShowSplash);
    // argv is local to this test, so the arguments are cleared before it goes out of scope.
    SetProgramArguments(0, nullptr);
}

TEST(Layout, RightToLeftRunsTheBarsFromTheRight)
{
    ASSERT_TRUE(SetProcessDefaultLayout(LAYOUT_RTL));
    DWORD layout = 0;
    ASSERT_TRUE(GetProcessDefaultLayout(&layout));
    EXPECT_EQ(layout, LAYOUT_RTL);
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 300)));
    const UINT tools[] = {ID_FILE_NEW, ID_FILE_OPEN};
    CToolBar* bar = frame.CreateToolBar(tools, 2, {"New", "Open"});
    ASSERT_NE(bar, nullptr);
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();
    CRect newButton, openButton;
    bar->GetButton(ID_FILE_NEW)->GetWindowRect(&newButton);
    bar->GetButton(ID_FILE_OPEN)->GetWindowRect(&openButton);
    // Window rectangles come in screen coordinates; the limits below are measured inside the
    // frame.
    frame.ScreenToClient(&newButton);
    frame.ScreenToClient(&openButton);
    EXPECT_GT(newButton.left, 500);  // the first button sits at the right edge
    EXPECT_LT(openButton.right, newButton.left);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // Later tests in the same process would otherwise lay out from the right.
    ASSERT_TRUE(SetProcessDefaultLayout(0));
    EXPECT_FALSE(SetProcessDefaultLayout(0x10));  // no other layout bits
}

}  // namespace
