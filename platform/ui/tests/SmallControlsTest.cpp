// The clipboard through an edit, and a link that only tells its dialog.
#include <gtest/gtest.h>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"

namespace {

// Drives an edit and a link as children of one popup window, which the fixture creates anew for
// each test. The edit test passes text through the clipboard in both directions. The link test
// swaps the process's URL opener for a recorder, so a click shows whether it opened something,
// sent its command to the dialog, or both.
struct SmallControls : ::testing::Test {
    CWnd dialog;
    void SetUp() override
    {
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, "about", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    }
};

TEST_F(SmallControls, AnEditCopiesItsSelectionAndPastesTheClipboard)
{
    CEdit edit, other;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 60), &dialog, 10));
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 70, 200, 94), &dialog, 11));
    edit.SetWindowText("A0 == 1\r\nB1 == 0");  // the trigger text as the copy dialog shows it
    edit.SetSel(0, -1);
    edit.Copy();
    // The line break goes in as \r\n and reaches the clipboard as a bare \n.
    EXPECT_EQ(GetClipboardText(), "A0 == 1\nB1 == 0");
    ASSERT_TRUE(SetClipboardText("42"));
    other.Paste();
    CString text;
    other.GetWindowText(text);
    EXPECT_EQ(text, "42");
    other.SetSel(0, -1);
    other.Cut();
    other.GetWindowText(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetClipboardText(), "42");
}

// RecordOpen is passed as a plain function and cannot capture a local, so its result is kept here.
bool g_opened = false;
bool RecordOpen(const CString&)
{
    g_opened = true;
    return true;
}

TEST_F(SmallControls, ALinkThatOnlyNotifiesSendsItsCommandAndOpensNothing)
{
    constexpr UINT kSupportMail = 1049;
    int composed = 0;
    dialog.MapCommand(kSupportMail, [&] { ++composed; });
    CHyperLink link;
    ASSERT_TRUE(link.Create("support@example.org", "mailto:support@example.org", WS_VISIBLE, CRect(0, 0, 200, 20),
                            &dialog, kSupportMail));
    link.EnableShellExecute(FALSE);
    const auto previous = vyn::ui::SetUrlOpener(&RecordOpen);
    g_opened = false;
    vyn::testkit::SendMouse(link, WM_LBUTTONDOWN, CPoint(5, 5), MK_LBUTTON);
    vyn::testkit::SendMouse(link, WM_LBUTTONUP, CPoint(5, 5));
    EXPECT_EQ(composed, 1);
    EXPECT_FALSE(g_opened);
    link.EnableShellExecute(TRUE);
    link.Click();
    EXPECT_TRUE(g_opened);
    // With opening enabled the command is still sent: one from the mouse, one from Click.
    EXPECT_EQ(composed, 2);
    vyn::ui::SetUrlOpener(previous);
}

}  // namespace
