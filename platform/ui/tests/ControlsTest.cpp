// Controls and window behaviour driven as the user drives them: filters, notifications, spins,
// tabs, tooltips, links, key pre-translation, capture, scroll bars and embedded dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/internal/WndImpl.h"

using vyn::testkit::SendKey;
using vyn::testkit::SendMouse;

namespace {

// Drives controls by clicks, keys and direct calls under parents that record what the controls
// report, then compares the records with the controls' own state. Parent keeps commands,
// notifications and vertical scrolls in separate lists that grow through a test, supplies tooltip
// text, and can veto spin steps and tab changes while refuseNext is set. ControlsFixture creates a
// visible Parent before the test body runs; tests that need another kind of window build their
// own. Time-dependent and service-dependent tests swap in a fake clock or a URL opener.
class Parent : public CWnd {
public:
    std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
    std::vector<UINT> notifies;
    std::vector<std::pair<UINT, UINT>> scrolls;  // (code, pos)
    // Despite the name it stays in force until a test clears it. While it is set, UDN_DELTAPOS and
    // TCN_SELCHANGING are answered with TRUE, which refuses the change.
    bool refuseNext = false;
    // A member rather than a local, because the tooltip reads the text through a pointer after
    // OnNotify has returned.
    CString tipText = "tip from the owner";

protected:
    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        commands.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
        return CWnd::OnCommand(w, l);
    }
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT* result) override
    {
        // NMHDR is the first member of the larger notification structures, so the same pointer can
        // be read as the header first and, once the code is known, as the full type.
        auto* h = reinterpret_cast<NMHDR*>(l);
        notifies.push_back(h->code);
        if (h->code == TTN_NEEDTEXT)
            reinterpret_cast<NMTTDISPINFO*>(l)->lpszText = const_cast<char*>(tipText.GetString());
        *result = (h->code == UDN_DELTAPOS || h->code == TCN_SELCHANGING) && refuseNext ? TRUE : FALSE;
        return TRUE;
    }
    void OnVScroll(UINT code, UINT pos, CScrollBar*) override { scrolls.emplace_back(code, pos); }
};

struct ControlsFixture : ::testing::Test {
    Parent parent;
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    }
    size_t Count(UINT id, UINT code) const
    {
        return static_cast<size_t>(
            std::count(parent.commands.begin(), parent.commands.end(), std::make_pair(id, code)));
    }
};

TEST_F(ControlsFixture, EditFilterLimitAndChangeNotifications)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 24), &parent, 10));
    edit.SetCharFilter([](UINT ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); });
    edit.SetLimitText(4);
    edit.SetFocus();
    // Letter keys travel as their upper case codes, so "x" (120) is sent as key 88 while its text
    // stays "x". The filter drops x and g, and 1, A, F and 0 fill the limit of four before the 9
    // comes.
    for (const char* key : {"1", "x", "A", "g", "F", "0", "9"})
        SendKey(edit, key[0] >= 'a' ? key[0] - 32 : key[0], true, key);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, "1AF0");  // refused characters and the fifth one never arrive
    // One notification for each of the four accepted characters; a refused key changes nothing and
    // so reports nothing.
    EXPECT_EQ(Count(10, EN_CHANGE), 4u);
    edit.SetWindowText("BEEF");  // the program's changes notify too, as the system's edit does
    EXPECT_EQ(Count(10, EN_CHANGE), 5u);
}

TEST_F(ControlsFixture, CheckBoxesStepThroughTheirStatesAsTheUserClicks)
{
    struct Case {
        DWORD style;
        std::vector<int> afterClicks;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_3STATE, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},  // only the program changes it
    };
    // The parent's command list is never cleared, so each box gets an id of its own (41, 42, 43)
    // to keep the click counts apart.
    UINT id = 40;
    for (const Case& c : cases) {
        CButton box;
        ASSERT_TRUE(box.Create("box", WS_CHILD | WS_VISIBLE | c.style, CRect(0, 0, 80, 20), &parent, ++id));
        std::vector<int> seen;
        for (size_t i = 0; i < c.afterClicks.size(); ++i) {
            vyn::testkit::Click(parent, id);
            seen.push_back(box.GetCheck());
        }
        EXPECT_EQ(seen, c.afterClicks) << c.style;
        // The click is reported for BS_3STATE too, although the box does not move by itself; that
        // report is the program's chance to set the state.
        EXPECT_EQ(Count(id, BN_CLICKED), c.afterClicks.size());
        box.DestroyWindow();
    }
}

// An owner-drawn button leaves its look to DrawItem. Filling the whole item with one colour makes
// a single pixel enough to prove that this code painted it.
class SwatchButton : public CButton {
public:
    UINT lastState = 0;
    int draws = 0;

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        ++draws;
        lastState = dis->itemState;
        dis->pDC->FillSolidRect(&dis->rcItem, RGB(0, 0, 255));
    }
};

TEST_F(ControlsFixture, AMultiLineEditGivesBackTheSystemsLineEnds)
{
    CEdit notes;
    ASSERT_TRUE(notes.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 150, 60), &parent, 20));
    notes.SetWindowText("first\r\nsecond\r\nthird");
    EXPECT_EQ(notes.GetLineCount(), 3);
    CString text;
    notes.GetWindowText(text);
    EXPECT_EQ(text, "first\r\nsecond\r\nthird");  // the system's line ends come back
}

TEST_F(ControlsFixture, AReadOnlyEditRefusesKeysUntilMadeWritable)
{
    CString text;
    CEdit fixed;
    ASSERT_TRUE(fixed.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, CRect(0, 70, 150, 90), &parent, 21));
    // Read-only stops the user's keys, not the program, so this text still goes in.
    fixed.SetWindowText("12");
    fixed.SetFocus();
    SendKey(fixed, '3', true, "3");
    fixed.GetWindowText(text);
    EXPECT_EQ(text, "12");
    fixed.SetReadOnly(FALSE);
    // The same key as before, so the style is the only thing that differs between the two
    // attempts.
    SendKey(fixed, '3', true, "3");
    fixed.GetWindowText(text);
    EXPECT_EQ(text.Right(1), "3");
}

TEST_F(ControlsFixture, AListBoxSortsItsTextsKeepingTheirDataAndFindsWithoutCase)
{
    CString text;
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_NOTIFY, CRect(160, 0, 260, 80), &parent, 22));
    for (const auto& [name, data] : {std::pair{"UART", 3}, std::pair{"CAN", 1}, std::pair{"SPI", 2}}) {
        // With LBS_SORT the new row can land anywhere, so the data must go to the index AddString
        // returns. UART goes to 0, CAN to 0 in front of it, SPI to 1 between them, leaving CAN,
        // SPI, UART.
        list.SetItemData(list.AddString(name), static_cast<DWORD_PTR>(data));
    }
    list.GetText(0, text);
    EXPECT_EQ(text, "CAN");
    EXPECT_EQ(list.GetItemData(2), 3u);  // the data stayed with its text
    EXPECT_EQ(list.SetCurSel(1), 1);
    EXPECT_EQ(list.GetCurSel(), 1);
    // A start of -1 makes the search begin at the first row.
    EXPECT_EQ(list.FindStringExact(-1, "uart"), 2);  // the system compares without case
}

TEST_F(ControlsFixture, OwnerDrawnButtonsPaintThemselvesAndGroupBoxesKeepTheirStyle)
{
    CString text;
    SwatchButton swatch;
    ASSERT_TRUE(swatch.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(160, 90, 200, 110), &parent, 23));
    const vyn::testkit::Image image = vyn::testkit::Render(parent);
    // The number of repaints is up to the window system, so the test asks only for at least one.
    EXPECT_GT(swatch.draws, 0);
    // The middle of the button, which spans 160 to 200 across and 90 to 110 down in the parent.
    EXPECT_EQ(image.At(180, 100), RGB(0, 0, 255));
    vyn::testkit::Click(parent, 23);
    EXPECT_EQ(Count(23, BN_CLICKED), 1u);

    CButton group;
    ASSERT_TRUE(group.Create("Trigger", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(0, 100, 150, 180), &parent, 24));
    group.GetWindowText(text);
    EXPECT_EQ(text, "Trigger");
    EXPECT_EQ(group.GetButtonStyle(), static_cast<UINT>(BS_GROUPBOX));
}

TEST_F(ControlsFixture, ComboItemDataAndSelectionNotifications)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(0, 0, 100, 24), &parent, 11));
    EXPECT_EQ(combo.AddString("one"), 0);
    EXPECT_EQ(combo.AddString("two"), 1);
    // The value is above the largest signed 32-bit integer, so storing it as an int on a 64-bit
    // build would give it back sign-extended and fail the check.
    combo.SetItemData(1, 0xDEADBEEF);
    EXPECT_EQ(combo.GetItemData(1), 0xDEADBEEFu);
    // Adding items selects none of them.
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.SetCurSel(1);
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(Count(11, CBN_SELCHANGE), 0u);  // the program's choice notifies nothing
    combo.SetWindowText("typed");
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);  // free text selects no item
    EXPECT_EQ(combo.FindStringExact(-1, "TWO"), 1);
}

TEST_F(ControlsFixture, SpinWithBuddyAndARefusingParent)
{
    CEdit buddy;
    CSpinButtonCtrl spin;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), &parent, 12));
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(60, 0, 78, 24), &parent, 13));
    // With UDS_SETBUDDYINT the spin writes its position into this edit and, as the later checks
    // show, reads it back from there.
    spin.SetBuddy(&buddy);
    spin.SetRange32(0, 3);
    spin.SetPos32(2);
    spin.Step(+1);
    spin.Step(+1);  // stops at the top
    EXPECT_EQ(spin.GetPos32(), 3);
    CString text;
    buddy.GetWindowText(text);
    EXPECT_EQ(text, "3");
    parent.refuseNext = true;
    // The parent answers UDN_DELTAPOS with TRUE, so the position stays at 3 and the last scroll
    // recorded below still carries 3, not 2.
    spin.Step(-1);
    EXPECT_EQ(spin.GetPos32(), 3);
    parent.refuseNext = false;
    ASSERT_FALSE(parent.scrolls.empty());
    EXPECT_EQ(parent.scrolls.back(), std::make_pair(static_cast<UINT>(SB_THUMBPOSITION), 3u));

    // What the user typed into the buddy is where the arrows start from.
    buddy.SetWindowText(" 1 ");
    // The blanks around the number are ignored when the position is read.
    EXPECT_EQ(spin.GetPos32(), 1);
    spin.Step(+1);
    buddy.GetWindowText(text);
    EXPECT_EQ(text, "2");
    buddy.SetWindowText("two");
    BOOL error = FALSE;
    // A text that is no number leaves the last good position, 2, and reports the failure through
    // the flag.
    EXPECT_EQ(spin.GetPos32(&error), 2);
    EXPECT_TRUE(error);

    // A range up to the largest int stops there instead of overflowing.
    spin.SetRange32(0, std::numeric_limits<int>::max());
    spin.SetPos32(std::numeric_limits<int>::max());
    spin.Step(+1);
    EXPECT_EQ(spin.GetPos32(), std::numeric_limits<int>::max());
}

// Adds the horizontal list because a horizontal slider reports through WM_HSCROLL, which Parent
// does not record.
class HScrollParent : public Parent {
public:
    std::vector<std::pair<UINT, UINT>> hscrolls;

protected:
    void OnHScroll(UINT code, UINT pos, CScrollBar*) override { hscrolls.emplace_back(code, pos); }
};

TEST(Slider, UserMovesNotifyTheParentProgramMovesDoNot)
{
    HScrollParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 100), nullptr, 0));
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 30), &parent, 16));
    slider.SetRange(0, 50);
    slider.SetPos(10);
    EXPECT_TRUE(parent.hscrolls.empty());
    vyn::testkit::SendKey(slider, VK_RIGHT);  // the user's arrow key steps it
    EXPECT_EQ(slider.GetPos(), 11);
    ASSERT_EQ(parent.hscrolls.size(), 1u);
    // The notification already carries the new position: 10 set by the program plus one step.
    EXPECT_EQ(parent.hscrolls[0], std::make_pair(static_cast<UINT>(TB_LINEDOWN), 11u));
}

TEST_F(ControlsFixture, TabClickCanBeRefused)
{
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 30), &parent, 14));
    tabs.InsertItem(0, "Buses");
    tabs.InsertItem(1, "Sampling");
    tabs.SetCurSel(0);
    CRect second;
    // The tab's place is asked of the control, since its width depends on the font and the label.
    ASSERT_TRUE(tabs.GetItemRect(1, &second));
    parent.refuseNext = true;
    SendMouse(tabs, WM_LBUTTONDOWN, second.CenterPoint(), MK_LBUTTON);
    SendMouse(tabs, WM_LBUTTONUP, second.CenterPoint());
    // The TRUE answer to TCN_SELCHANGING stops the change before it happens.
    EXPECT_EQ(tabs.GetCurSel(), 0);
    parent.refuseNext = false;
    SendMouse(tabs, WM_LBUTTONDOWN, second.CenterPoint(), MK_LBUTTON);
    SendMouse(tabs, WM_LBUTTONUP, second.CenterPoint());
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // Both clicks ask with TCN_SELCHANGING, but only the accepted one goes on to TCN_SELCHANGE.
    EXPECT_EQ(std::count(parent.notifies.begin(), parent.notifies.end(), TCN_SELCHANGE), 1);
}

// Answers only the request for text. The text is static, so the pointer handed out stays valid
// however long the tip keeps it.
class LongTipOwner : public CWnd {
protected:
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT*) override
    {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
        if (info->hdr.code != TTN_NEEDTEXT) return FALSE;
        info->lpszText = const_cast<char*>(kLongTip);
        return TRUE;
    }

public:
    static constexpr const char* kLongTip =
        "The sample rate sets how often every channel is read; a faster rate shows shorter pulses "
        "but fills the buffer sooner.";
};

constexpr int kTipFrameAllowance = 24;  // the tip window's own margins around the text

// The widest visible tip window, or 0.
int WidestTipWidth()
{
    int widest = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Qt shows tooltips in a private top-level class, so the window can be recognised only by
        // its class name. Hidden ones are skipped because Qt may keep a closed tip around for a
        // while.
        if (w->isVisible() && w->inherits("QTipLabel")) widest = std::max(widest, w->width());
    }
    return widest;
}

TEST(ToolTip, LongTipsWrapAtTheMaximumWidth)
{
    LongTipOwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);  // the tip shows at once
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    vyn::ui::ProcessPendingEvents();  // the window's activation would close a tip shown before it
    for (const int maxWidth : {150, 300}) {
        CToolTipCtrl tips;
        ASSERT_TRUE(tips.Create(&owner));
        tips.SetMaxTipWidth(maxWidth);
        // No text is given here; it comes from the owner's OnNotify when the tip asks for it.
        tips.AddTool(&owner);
        MSG msg{};
        msg.hwnd = owner.m_hWnd;
        msg.message = WM_MOUSEMOVE;
        msg.lParam = MAKELPARAM(10, 10);
        tips.RelayEvent(&msg);
        vyn::ui::ProcessPendingEvents();
        const int width = WidestTipWidth();
        // The lower bound catches a tip that never showed (width 0) or wrapped far too early. For
        // 150 the width must lie above 75 and at most 174, for 300 above 150 and at most 324.
        EXPECT_GT(width, maxWidth / 2) << maxWidth;
        EXPECT_LE(width, maxWidth + kTipFrameAllowance) << maxWidth;
        // Closes this round's tip, so the next round does not measure it as the widest.
        tips.Pop();
    }
}

TEST_F(ControlsFixture, ToolTipOfAControlFollowsUpdatesAndRemoval)
{
    CButton run;
    ASSERT_TRUE(run.Create("Run", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 24), &parent, 30));
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    // Reads the text from the Qt widget behind the button, so the checks see what Qt itself would
    // show and not just the tooltip control's own list.
    auto tipOf = [&] { return vyn::ui::WidgetOf(&run)->toolTip(); };
    ASSERT_TRUE(tips.AddTool(&run, "Start"));
    ASSERT_TRUE(tips.AddTool(&run, "Start a capture"));  // the same window and id: replaces it
    EXPECT_EQ(tips.GetToolCount(), 1);
    EXPECT_EQ(tipOf(), "Start a capture");
    tips.UpdateTipText("Stop the capture", &run);
    EXPECT_EQ(tipOf(), "Stop the capture");
    tips.DelTool(&run);
    EXPECT_TRUE(tipOf().isEmpty());
    EXPECT_EQ(tips.GetToolCount(), 0);
    ASSERT_TRUE(tips.AddTool(&run, "Run again"));  // a removed tool can come back
    EXPECT_EQ(tips.GetToolCount(), 1);
    EXPECT_EQ(tipOf(), "Run again");
}

TEST_F(ControlsFixture, TooltipGridAsksTheOwnerForTheToolUnderTheMouse)
{
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    tips.SetMaxTipWidth(1000);
    const CRect cell(0, 0, 50, 50);
    // The tool is an area of the parent, not a child window, so it needs a rectangle and an id (7)
    // of its own.
    tips.AddTool(&parent, LPSTR_TEXTCALLBACK, &cell, 7);
    MSG msg;
    msg.hwnd = parent.m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(10, 10);
    tips.RelayEvent(&msg);
    // The point (10, 10) lies inside the 50 by 50 cell, so the owner is asked; (100, 100) lies
    // outside every tool, and the shown text is cleared.
    EXPECT_EQ(tips.GetShownText(), "tip from the owner");
    msg.lParam = MAKELPARAM(100, 100);
    tips.RelayEvent(&msg);
    EXPECT_TRUE(tips.GetShownText().IsEmpty());
    EXPECT_EQ(tips.GetMaxTipWidth(), 1000);
}

TEST_F(ControlsFixture, LinksOpenThroughTheServiceAndTellTheirParent)
{
    // Static because the opener lambda captures nothing and can reach only objects with static
    // storage.
    static CString opened;
    const auto previous = vyn::ui::SetUrlOpener([](const CString& url) {
        opened = url;
        return true;
    });
    CHyperLink link;
    ASSERT_TRUE(link.Create("site", "https://example.org/", WS_CHILD | WS_VISIBLE, CRect(0, 60, 100, 80), &parent, 15));
    SendMouse(link, WM_LBUTTONDOWN, CPoint(5, 5), MK_LBUTTON);
    SendMouse(link, WM_LBUTTONUP, CPoint(5, 5));
    EXPECT_EQ(opened, "https://example.org/");
    EXPECT_EQ(Count(15, STN_CLICKED), 1u);
    // The opener is shared by the whole process, so the earlier one goes back for the tests that
    // follow.
    vyn::ui::SetUrlOpener(previous);
}

TEST_F(ControlsFixture, ATipWindowShowsForItsTimeThenGoes)
{
    // Time moves only through Advance, so the limit can be checked to the millisecond without
    // waiting: 1499 is still shown, 1500 is not.
    vyn::testkit::FakeClock clock;
    CTipWindow tip;
    tip.ShowTipWindow(&parent, CPoint(20, 20), "提示", 1500);
    EXPECT_TRUE(tip.IsShown());
    clock.Advance(1499);
    EXPECT_TRUE(tip.IsShown());
    clock.Advance(1);  // shown for its time, then gone
    EXPECT_FALSE(tip.IsShown());
}

// Near the screen's right or bottom edge a tip moves in, keeping its size, so its text shows whole
// (the selection's tip, at the end of a selection by the edge, once showed only "Se" of each line).
TEST_F(ControlsFixture, ATipWindowShowsWholeOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Built from left plus width because QRect::right() is the last pixel inside, while a CRect's
    // right edge lies one past it: a screen 1920 wide at 0 gives 1919 from Qt, but the CRect needs
    // 1920.
    const CRect area(screen.left(), screen.top(), screen.left() + screen.width(), screen.top() + screen.height());
    constexpr char kText[] = "Selected Width=400ns\nSet Quick Trigger /Find=\n\tCLK=Rising Edge and\n\tDATA=0x0\t";
    CTipWindow tip;
    const CPoint clear = area.CenterPoint();
    // The centre of the screen leaves room on all sides, so this size serves as the reference for
    // the cases near the edges.
    tip.ShowTipWindow(&parent, clear, kText, 0);
    CRect free;
    tip.GetWindowRect(&free);
    EXPECT_EQ(free.TopLeft(), clear);  // where it fits, it shows where it was asked to
    // Guards the cases below: a tip wider than 100 that starts 5 pixels from the right edge would
    // stick out by more than 95 if it were not moved.
    ASSERT_GT(free.Width(), 100);
    struct Case {
        const char* name;
        CPoint at;
    };
    for (const Case& c : {Case{"by the right edge", CPoint(area.right - 5, area.top + 100)},
                          Case{"by the bottom edge", CPoint(area.left + 50, area.bottom - 5)},
                          Case{"in the bottom right corner", CPoint(area.right - 1, area.bottom - 1)},
                          Case{"beyond the screen", CPoint(area.right + 50, area.bottom + 50)}}) {
        SCOPED_TRACE(c.name);
        tip.ShowTipWindow(&parent, c.at, kText, 0);
        CRect shown;
        tip.GetWindowRect(&shown);
        EXPECT_EQ(shown.Size(), free.Size());
        CRect onScreen;
        onScreen.IntersectRect(shown, area);
        // The intersection equals the tip's rectangle only if no part of it lies outside the
        // screen area.
        EXPECT_EQ(onScreen, shown) << "shows at " << shown.left << "," << shown.top;
    }
}

// Records the input that gets through to its handlers. Pre-translation takes F5 key-downs first,
// so a key missing from the list shows that the filter ran.
class KeyWnd : public CWnd {
public:
    std::vector<UINT> keys;
    CString chars;
    CPoint lastMove;
    int captureLost = 0;
    BOOL PreTranslateMessage(MSG* msg) override { return msg->message == WM_KEYDOWN && msg->wParam == VK_F5; }

protected:
    void OnKeyDown(UINT ch, UINT, UINT) override { keys.push_back(ch); }
    void OnChar(UINT ch, UINT, UINT) override { chars += static_cast<char>(ch); }
    void OnMouseMove(UINT, CPoint p) override { lastMove = p; }
    void OnCaptureChanged(CWnd*) override { ++captureLost; }
};

TEST_F(ControlsFixture, EditControlsAreTheTextFieldsKeysAreTypedInto)
{
    CEdit line, lines, readOnly;
    CComboBox typed, listOnly;
    CButton button;
    ASSERT_TRUE(line.Create(WS_VISIBLE, CRect(0, 0, 80, 20), &parent, 1));
    ASSERT_TRUE(lines.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 20, 80, 60), &parent, 2));
    ASSERT_TRUE(readOnly.Create(WS_VISIBLE | ES_READONLY, CRect(0, 60, 80, 80), &parent, 3));
    ASSERT_TRUE(typed.Create(WS_VISIBLE | CBS_DROPDOWN, CRect(100, 0, 180, 100), &parent, 4));
    ASSERT_TRUE(listOnly.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(100, 20, 180, 120), &parent, 5));
    ASSERT_TRUE(button.Create("OK", WS_VISIBLE, CRect(200, 0, 260, 20), &parent, 6));
    // What counts is a text field, not whether it can be changed: the read-only edit qualifies,
    // and so does the combo with an edit part, while the list-only combo has none. A null pointer
    // is a valid question and gives FALSE.
    const std::pair<const CWnd*, BOOL> cases[] = {
        {&line, TRUE},      {&lines, TRUE},   {&readOnly, TRUE}, {&typed, TRUE},
        {&listOnly, FALSE}, {&button, FALSE}, {&parent, FALSE},  {nullptr, FALSE},
    };
    for (const auto& [wnd, expected] : cases)
        EXPECT_EQ(IsEditControl(wnd), expected) << (wnd ? wnd->GetDlgCtrlID() : -1);
}

TEST(Window, KeysArePreTranslatedAndCaptureTakesTheMouse)
{
    KeyWnd a, b;
    ASSERT_TRUE(a.CreateEx(0, nullptr, "a", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    ASSERT_TRUE(b.CreateEx(0, nullptr, "b", WS_POPUP | WS_VISIBLE, CRect(200, 0, 300, 100), nullptr, 0));
    SendKey(a, VK_F5);
    SendKey(a, 'A', true, "a");
    SendKey(a, VK_LEFT);
    // F5 was stopped in pre-translation. The A key gives both a key-down with the upper case code
    // and the character "a", and the left arrow gives no character.
    EXPECT_EQ(a.keys, (std::vector<UINT>{'A', VK_LEFT}));
    EXPECT_EQ(a.chars, "a");

    a.SetCapture();
    SendMouse(b, WM_MOUSEMOVE, CPoint(10, 10));  // over b, but a has the mouse
    // Captured coordinates are relative to the window that has the capture: (10, 10) in b, which
    // starts at 200 across, is (210, 10) in a, which starts at 0.
    EXPECT_EQ(a.lastMove, CPoint(210, 10));
    EXPECT_EQ(b.lastMove, CPoint(0, 0));
    CWnd::ReleaseCapture();
    EXPECT_EQ(a.captureLost, 1);
    SendMouse(b, WM_MOUSEMOVE, CPoint(10, 10));
    EXPECT_EQ(b.lastMove, CPoint(10, 10));
}

TEST(Window, ScrollInfoKeepsThirtyTwoBitRangesAndClampsThePosition)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "s", WS_POPUP | WS_VSCROLL, CRect(0, 0, 200, 100), nullptr, 0));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 3000000000u / 2;
    si.nPage = 1000;
    // Deliberately past the end of the range, to make the window clamp it. The numbers here are
    // far beyond 16 bits, so a position cut to a scroll message's word could not survive.
    si.nPos = 2000000000;
    wnd.SetScrollInfo(SB_VERT, &si);
    SCROLLINFO out;
    wnd.GetScrollInfo(SB_VERT, &out);
    EXPECT_EQ(out.nMax, 1500000000);
    // The highest position is nMax - (nPage - 1), here 1499999001, so that the last page ends
    // exactly at nMax.
    EXPECT_EQ(out.nPos, 1500000000 - 999);  // the last page
    CRect client;
    wnd.GetClientRect(&client);
    // The vertical bar takes its width out of the client area.
    EXPECT_EQ(client.Width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
}

TEST(Window, ChildDialogEmbeddedAndAWindowReparented)
{
    vyn::ui::DialogTemplate t;
    t.style = WS_CHILD | WS_VISIBLE;
    t.controls = {{IDC_STATIC, vyn::ui::ControlKind::Static, "Level"}, {501, vyn::ui::ControlKind::Edit, "5"}};
    // Registered under id 500 first, since Create below looks the template up by that number.
    vyn::ui::RegisterDialog(AfxGetInstanceHandle(), 500, t);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CDialog page;
    ASSERT_TRUE(page.Create(500, &host));
    EXPECT_TRUE(page.GetStyle() & WS_CHILD);
    EXPECT_EQ(page.GetParent(), &host);
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_EQ(vyn::testkit::GetText(host, 501), "5");  // found through the host by id

    CWnd loose;
    ASSERT_TRUE(loose.CreateEx(0, nullptr, "loose", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    // The id has to be set for GetDlgItem to find the window once it is under the host.
    loose.SetDlgCtrlID(777);
    loose.SetParent(&host);
    EXPECT_EQ(host.GetDlgItem(777), &loose);
    // SetParent also turned the popup into a child; its style had no WS_CHILD when it was created.
    EXPECT_TRUE(loose.GetStyle() & WS_CHILD);
    // Destroying the host takes its children along. The C++ objects live on in this scope, so
    // their handles must become null rather than keep pointing at windows that are gone.
    host.DestroyWindow();
    EXPECT_EQ(page.m_hWnd, nullptr);
    EXPECT_EQ(loose.m_hWnd, nullptr);
}

}  // namespace
