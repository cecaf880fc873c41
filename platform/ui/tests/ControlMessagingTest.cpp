// How controls and windows talk: focus notifications, notifications reflected to the control
// that sent them, character handlers that let the default apply a key and then undo it, mouse
// messages through pre-translation (and so to tooltips), and one posted message at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiApp.h"

using vyn::testkit::SendKey;
using vyn::testkit::SendMouse;

namespace {

// Runs windows and controls through their message paths and checks what arrives where. The
// fixture's parent notes WM_COMMAND codes and mouse messages on their way and then lets them
// continue, so a test can tell a notification that reached the parent from one the control kept.
// Keys go to an edit whose character handler lets the default insert first and then judges the
// result. The last tests post private messages to the parent and take them off the queue by hand,
// in one sweep, or in frame-paced steps.
constexpr UINT kEditId = 10, kComboId = 11, kOtherEditId = 12;

// Stands in for a dialog that owns controls. It notes each command before handing it to the base
// class, so noting one does not stop its normal handling.
class RecordingParent : public CWnd {
public:
    std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
    std::vector<UINT> mouseSeen;                  // messages offered to pre-translation
    CToolTipCtrl* relayTo = nullptr;
    bool eatMouse = false;

    size_t Count(UINT id, UINT code) const
    {
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), std::make_pair(id, code)));
    }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Both ends of the range count as mouse messages. The relay comes before the eatMouse
        // answer, so a tooltip hears about a message even when the parent then takes it.
        if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) {
            mouseSeen.push_back(msg->message);
            if (relayTo) relayTo->RelayEvent(msg);
            return eatMouse ? TRUE : FALSE;
        }
        return FALSE;
    }

protected:
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        // The low word is the control id and the high word the notification code: EN_CHANGE
        // (0x0300) from edit 10 arrives as 0x0300000A and is stored as (10, 0x0300).
        commands.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
        return CWnd::OnCommand(w, l);
    }
};

// The numeric edit of the plug-ins: the key is applied by Default(), and a text that is no
// longer a number of at most three digits goes back to what it was.
class NumberEdit : public CEdit {
public:
    int changes = 0;
    NumberEdit()
    {
        // The handler captures this, so the object has to stay at its address while the mapping
        // lives.
        MapReflectedCommand(EN_CHANGE, [this] { ++changes; });
    }

protected:
    void OnChar(UINT, UINT, UINT) override
    {
        // Text and selection have to be read before Default(), which changes both; afterwards
        // there would be nothing to go back to.
        CString before;
        GetWindowText(before);
        int start = 0, end = 0;
        GetSel(start, end);
        Default();
        CString after;
        GetWindowText(after);
        // An empty text passes, because all_of over nothing is true, so the user can delete the
        // last digit.
        const bool digits = std::all_of(after.GetString(), after.GetString() + after.GetLength(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        // Typing x after "12" gives "12x", which fails the digit test; typing 4 after "123" gives
        // four characters, which fails the length test.
        if (!digits || after.GetLength() > 3) {
            SetWindowText(before);
            // Setting the text moves the caret, so the old selection is put back. With the caret
            // left at the start, the next digit after a refused x would turn "12" into "312"
            // instead of "123".
            SetSel(start, end);
        }
    }
};

// The parent is a fixture member and so outlives the controls that the test bodies create on their
// stacks.
struct MessagingFixture : ::testing::Test {
    RecordingParent parent;
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    CString TextOf(CWnd& wnd) const
    {
        CString text;
        wnd.GetWindowText(text);
        return text;
    }
};

TEST_F(MessagingFixture, EditsAndCombosTellTheParentWhenTheyTakeAndLoseTheFocus)
{
    CEdit edit, other;
    CComboBox combo;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &parent, kEditId));
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(0, 30, 100, 54), &parent, kComboId));
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 60, 100, 84), &parent, kOtherEditId));
    edit.SetFocus();
    combo.SetFocus();
    // Each SetFocus takes the focus from the control before it. The last edit keeps it, which is
    // why only its EN_SETFOCUS is checked.
    other.SetFocus();
    EXPECT_EQ(parent.Count(kEditId, EN_SETFOCUS), 1u);
    EXPECT_EQ(parent.Count(kEditId, EN_KILLFOCUS), 1u);
    EXPECT_EQ(parent.Count(kComboId, CBN_SETFOCUS), 1u);
    EXPECT_EQ(parent.Count(kComboId, CBN_KILLFOCUS), 1u);
    EXPECT_EQ(parent.Count(kOtherEditId, EN_SETFOCUS), 1u);
}

TEST_F(MessagingFixture, AReflectedChangeReachesTheEditAndNotItsParent)
{
    NumberEdit reflecting;
    CEdit plain;
    ASSERT_TRUE(reflecting.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &parent, kEditId));
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 100, 54), &parent, kOtherEditId));
    // Slot 0 counts for the reflecting edit's id, slot 1 for the plain edit's. The plain edit is
    // the control case: it shows that the parent's mapping works when nothing is reflected.
    int parentHeard[2] = {0, 0};
    parent.MapControlNotify(EN_CHANGE, kEditId, [&] { ++parentHeard[0]; });
    parent.MapControlNotify(EN_CHANGE, kOtherEditId, [&] { ++parentHeard[1]; });
    reflecting.SetWindowText("12");
    plain.SetWindowText("34");
    EXPECT_EQ(reflecting.changes, 1);
    EXPECT_EQ(parentHeard[0], 0);
    EXPECT_EQ(parentHeard[1], 1);
}

TEST_F(MessagingFixture, ACharacterHandlerSeesTheKeyAppliedAndRevertsABadOne)
{
    NumberEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &parent, kEditId));
    edit.SetFocus();
    // The cases share one edit, so every expected text builds on the case before it and their
    // order matters.
    struct Case {
        UINT vk;
        const char* text;
        const char* expected;
    } cases[] = {
        {'1', "1", "1"},       {'2', "2", "12"},  {'X', "x", "12"},  // a letter goes back out
        {'3', "3", "123"},     {'4', "4", "123"},                    // a fourth digit too
        {VK_BACK, "\b", "12"},                                       // backspace is applied
    };
    for (const Case& c : cases) {
        SendKey(edit, c.vk, true, c.text);
        EXPECT_EQ(TextOf(edit), c.expected) << "after " << c.text;
    }
    // A character the program sends is applied the same way.
    edit.SendMessage(WM_CHAR, '7');
    // The backspace left "12" with the caret at its end, so the 7 becomes the third digit and is
    // still within the limit.
    EXPECT_EQ(TextOf(edit), "127");
}

TEST_F(MessagingFixture, AHandlerThatSkipsTheDefaultDropsTheKey)
{
    class Swallowing : public CEdit {
    protected:
        void OnChar(UINT, UINT, UINT) override {}
    } edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &parent, kEditId));
    edit.SetFocus();
    SendKey(edit, '5', true, "5");
    // The key did reach the edit, but only Default() would have inserted its character.
    EXPECT_EQ(TextOf(edit), "");
}

TEST_F(MessagingFixture, MouseMessagesOfChildrenPassTheParentsPreTranslationToItsTooltip)
{
    CButton button;
    ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 40), &parent, kEditId));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&parent));
    // The callback value stores no text; the tip asks for it with TTN_NEEDTEXT when it is about to
    // show.
    tip.AddTool(&button, LPSTR_TEXTCALLBACK);
    parent.MapNotify(TTN_NEEDTEXT, 0, [](NMHDR* header, LRESULT*) {
        reinterpret_cast<NMTTDISPINFO*>(header)->lpszText = const_cast<char*>("Accept the settings");
    });
    parent.relayTo = &tip;
    SendMouse(button, WM_MOUSEMOVE, CPoint(5, 5));
    ASSERT_FALSE(parent.mouseSeen.empty());
    EXPECT_EQ(parent.mouseSeen.front(), WM_MOUSEMOVE);
    EXPECT_EQ(tip.GetShownText(), "Accept the settings");

    // A parent that takes the click in pre-translation keeps it from the button.
    parent.eatMouse = true;
    SendMouse(button, WM_LBUTTONDOWN, CPoint(5, 5), MK_LBUTTON);
    SendMouse(button, WM_LBUTTONUP, CPoint(5, 5));
    EXPECT_EQ(parent.Count(kEditId, BN_CLICKED), 0u);
}

TEST_F(MessagingFixture, EnabledToolTipsAskTheWindowAboutTheChildUnderTheMouse)
{
    CEdit first, second;
    ASSERT_TRUE(first.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &parent, kEditId));
    ASSERT_TRUE(second.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 100, 54), &parent, kOtherEditId));
    parent.EnableToolTips(TRUE);
    int asked = 0;
    // Lives outside the handler because lpszText points into its buffer after the handler has
    // returned.
    CString answer;
    parent.MapNotify(TTN_NEEDTEXT, 0, [&](NMHDR* header, LRESULT*) {
        ++asked;
        auto* info = reinterpret_cast<NMTTDISPINFO*>(header);
        ASSERT_TRUE(info->uFlags & TTF_IDISHWND);
        // With TTF_IDISHWND set, idFrom holds a window handle rather than a number, so the cast
        // depends on the check above it.
        answer.Format("control %d", GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        info->lpszText = const_cast<char*>(answer.GetString());
    });
    SendMouse(first, WM_MOUSEMOVE, CPoint(5, 5));
    EXPECT_EQ(vyn::ui::ShownWindowTip(), "control 10");
    SendMouse(first, WM_MOUSEMOVE, CPoint(6, 5));  // the same child: not asked again
    SendMouse(second, WM_MOUSEMOVE, CPoint(5, 5));
    EXPECT_EQ(vyn::ui::ShownWindowTip(), "control 12");
    EXPECT_EQ(asked, 2);
    parent.EnableToolTips(FALSE);
    SendMouse(first, WM_MOUSEMOVE, CPoint(5, 5));
    EXPECT_EQ(vyn::ui::ShownWindowTip(), "");
}

TEST_F(MessagingFixture, PeekAndDispatchHandleExactlyOnePostedMessage)
{
    std::vector<WPARAM> handled;
    constexpr UINT kStep = WM_APP + 1;
    parent.MapMessage(kStep, [&](WPARAM w, LPARAM) {
        handled.push_back(w);
        return 0;
    });
    for (WPARAM i = 1; i <= 3; ++i)
        parent.PostMessage(kStep, i);
    MSG msg;
    // No window and a zero range mean no filter; PM_REMOVE takes the message off the queue, so the
    // later sweep cannot find it again.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_EQ(handled, std::vector<WPARAM>{1});
    vyn::ui::ProcessPendingEvents();  // the others in order; the first is not sent twice
    EXPECT_EQ(handled, (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagingFixture, LongWorkInSmallStepsStillHandlesWhatWaits)
{
    int handled = 0;
    constexpr UINT kCancel = WM_APP + 2;
    parent.MapMessage(kCancel, [&](WPARAM, LPARAM) {
        ++handled;
        return 0;
    });
    // The second round shows that a pass which has already handled one message still picks up the
    // next.
    for (int round = 1; round <= 2; ++round) {
        parent.PostMessage(kCancel);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a frame after the last pass
        // The limit of 64 steps makes a message that never arrives fail the check below instead of
        // hanging the test.
        for (int step = 0; step < 64 && handled < round; ++step)
            vyn::ui::ProcessPendingEventsEachFrame();
        EXPECT_EQ(handled, round);
    }
}

}  // namespace
