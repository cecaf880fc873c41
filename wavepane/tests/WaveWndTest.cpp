// The waveform area under real mouse and key input: rectangle selections and their menu, the
// context menu's mark items, dragging a mark with snapping and auto-scroll, keys, value tooltips.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "MaskHelpers.h"
#include "RunSource.h"
#include "platform/testkit/ClickReach.h"
#include "platform/testkit/ScreenInput.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Menu.h"
#include "wavepane/MarkModel.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"

using namespace vyn::testkit;

namespace {

class WaveHost : public CWnd {
public:
    WaveHost()
    {
        MapMessage(WM_FIND_NEXT, [this](WPARAM w, LPARAM) -> LRESULT {
            found = *reinterpret_cast<const WaveSelection*>(w);
            ++finds;
            return 0;
        });
    }
    WaveSelection found;
    int finds = 0;
};

struct WaveFixture : ::testing::Test {
    WaveHost host;
    std::unique_ptr<CWavePaneCtrl> ctrl;
    BusArray buses;
    RunSource source;
    std::vector<CString> menuTexts;
    std::vector<UINT> grayed;  // the ids of the menu's grayed items
    UINT answer = 0;
    bool tipWithMenu = false;  // the selection tip showed while the menu did
    vyn::ui::PopupMenuHook previous;

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 826, 300), nullptr, 0));
        ctrl = std::make_unique<CWavePaneCtrl>(&host);
        ASSERT_TRUE(ctrl->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 826, 300), &host, 50));
        vyn::ui::ProcessPendingEvents();
        // CLK (channel 0) toggles every 10 samples; DATA (channels 1-4) counts every 40.
        std::vector<RunSource::Run> runs;
        for (LONGLONG t = 0; t < 2'000; t += 10)
            runs.push_back({t, Value(static_cast<DWORD>(((t / 10) & 1) | (((t / 40) & 0xF) << 1)))});
        source = RunSource(std::move(runs), 2'000);
        buses.push_back({Value(0x1), "CLK"});
        buses.push_back({Value(0x1E), "DATA"});
        ctrl->SetBusArray(&buses);
        ctrl->SetSampleSource(&source);
        ctrl->RebuildRows();  // CLK, DATA, DATA[0..3]
        ctrl->SetZoom(1);     // 10 pixels per sample
        ctrl->Wave().SetHorzPos(0);
        previous = vyn::ui::SetPopupMenuHook([this](CMenu& menu, int, int) {
            menuTexts.clear();
            grayed.clear();
            for (const CMenu::Item& item : menu.Items()) {
                menuTexts.push_back(item.text);
                if (item.flags & MF_GRAYED) grayed.push_back(item.id);
            }
            tipWithMenu = ctrl->Wave().SelectionTip().IsShown();
            return answer;
        });
    }
    void TearDown() override { vyn::ui::SetPopupMenuHook(previous); }
    void Drag(CPoint from, CPoint to, UINT flags = 0)
    {
        CWnd& wave = ctrl->Wave();
        SendMouse(wave, WM_LBUTTONDOWN, from, MK_LBUTTON | flags);
        SendMouse(wave, WM_MOUSEMOVE, to, MK_LBUTTON | flags);
        SendMouse(wave, WM_LBUTTONUP, to, flags);
    }
};

}  // namespace

TEST_F(WaveFixture, ASelectionGivesWordsMaskTextAndTheFindMessage)
{
    answer = wavepane::kCmdFindNext;
    Drag(CPoint(55, 5), CPoint(455, 30));  // samples 5..45 over CLK and DATA
    const WaveSelection& selection = ctrl->Wave().Selection();
    EXPECT_EQ(selection.start, 5);
    EXPECT_EQ(selection.end, 45);
    EXPECT_EQ(selection.mask, Value(0x1F));
    EXPECT_EQ(selection.wordCount, 5);  // 5, then changes at 10, 20, 30, 40
    EXPECT_EQ(host.finds, 1);
    EXPECT_EQ(host.found.start, 5);
    EXPECT_EQ(ctrl->Wave().SelectionText(),
              "Selected Width=400ns\nSet Quick Trigger /Find=\n\tCLK=Rising Edge and\n\tDATA=0x0\t");
    EXPECT_TRUE(tipWithMenu);
    EXPECT_GT(ctrl->Wave().PictureSize().cx, 400);
}

// The selection tip shows with the menu and goes with it, however the menu closes: gone before the
// dialog a choice opens, and not left over the other tabs (which hide this pane).
TEST_F(WaveFixture, TheSelectionTipGoesWithItsMenu)
{
    struct TipAtChooser : FakeDialogs {
        CWaveWnd* wave = nullptr;
        bool tipShown = false;
        bool ChooseFile(const vyn::ui::FileDialogRequest& request, std::vector<CString>& paths,
                        int& filterIndex) override
        {
            tipShown = wave->SelectionTip().IsShown();
            return FakeDialogs::ChooseFile(request, paths, filterIndex);
        }
    } dialogs;
    dialogs.wave = &ctrl->Wave();
    struct Case {
        const char* name;
        UINT answer;
    };
    for (const Case& c : {Case{"closed without a choice", 0}, Case{"find next chosen", wavepane::kCmdFindNext},
                          Case{"save as picture chosen: its file dialog", wavepane::kCmdSavePicture}}) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        tipWithMenu = false;
        Drag(CPoint(55, 5), CPoint(455, 30));
        EXPECT_TRUE(tipWithMenu);
        EXPECT_FALSE(ctrl->Wave().SelectionTip().IsShown());
    }
    EXPECT_EQ(dialogs.FileRequests().size(), 1u);
    EXPECT_FALSE(dialogs.tipShown);
    ctrl->ShowWindow(SW_HIDE);  // another tab chosen
    EXPECT_FALSE(ctrl->Wave().SelectionTip().IsShown());
}

// The selection menu opens from the button's release: the real menu takes the first click on an
// item, not the row under it.
TEST_F(WaveFixture, TheSelectionMenuTakesItsFirstClick)
{
    vyn::ui::SetPopupMenuHook(nullptr);
    PopupItemClicker clicker(wavepane::kCmdFindNext);
    Drag(CPoint(55, 5), CPoint(455, 30));
    ASSERT_TRUE(clicker.Clicked()) << "no selection menu with find next opened";
    EXPECT_FALSE(clicker.MenuStayedOpen());
    EXPECT_EQ(host.finds, 1);
    EXPECT_EQ(host.found.start, 5);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

// On a real screen (CTest's wavepane_on_screen: an X server and a window manager), where the
// server's grabs and the window manager take part: the selection menu takes its first click, with
// press and release together or apart, over a plain window and over one kept on top (which the
// search for the window under the pointer puts above plain ones, but never above an open menu).
TEST_F(WaveFixture, OnScreenTheSelectionMenuTakesItsFirstClick)
{
    if (const std::string why = WhyNoScreenInput(); !why.empty()) GTEST_SKIP() << why;
    constexpr int kMenuWaitMs = 30000;
    vyn::ui::SetPopupMenuHook(nullptr);
    // Low on the screen: the selection tip (at screen y 100) stays clear of the menu's items.
    host.MoveWindow(100, 300, 826, 300);
    CWaveWnd& wave = ctrl->Wave();
    const auto onScreen = [&wave](CPoint client) {
        wave.ClientToScreen(&client);
        return client;
    };
    struct Case {
        const char* name;
        bool keptOnTop;
        ClickWay way;
    };
    for (const Case& c : {Case{"plain window, press and release together", false, ClickWay::ScreenTogether},
                          Case{"plain window, press and release apart", false, ClickWay::ScreenApart},
                          Case{"window kept on top, together", true, ClickWay::ScreenTogether},
                          Case{"window kept on top, apart", true, ClickWay::ScreenApart}}) {
        SCOPED_TRACE(c.name);
        if (c.keptOnTop) host.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        ASSERT_TRUE(WaitUntilOnScreen(host));
        const int finds = host.finds;
        PopupItemClicker clicker(wavepane::kCmdFindNext, c.way);
        ASSERT_TRUE(ScreenDrag(onScreen(CPoint(55, 5)), onScreen(CPoint(455, 30))));
        ASSERT_TRUE(ProcessEventsUntil([&clicker] { return clicker.Settled(); }, kMenuWaitMs))
            << "no selection menu with find next opened";
        EXPECT_FALSE(clicker.MenuStayedOpen());
        EXPECT_EQ(host.finds, finds + 1);
        EXPECT_FALSE(wave.SelectionTip().IsShown());
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

// The picture goes to the file named, a name typed without an extension getting ".bmp".
TEST_F(WaveFixture, TheSelectionPictureIsSavedAsABitmapFile)
{
    struct Case {
        const char* typed;
        const char* saved;
    };
    for (const Case& c : {Case{"selection.bmp", "selection.bmp"}, Case{"sel1", "sel1.bmp"}}) {
        SCOPED_TRACE(c.typed);
        FakeDialogs dialogs;
        const std::string path = ::testing::TempDir() + c.saved;
        std::remove(path.c_str());
        dialogs.AnswerNextFile((::testing::TempDir() + c.typed).c_str());
        answer = wavepane::kCmdSavePicture;
        Drag(CPoint(55, 5), CPoint(455, 30));
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path << " was not written";
        char magic[2] = {};
        EXPECT_EQ(std::fread(magic, 1, 2, file), 2u);
        std::fclose(file);
        std::remove(path.c_str());
        EXPECT_EQ(std::string(magic, 2), "BM");
        ASSERT_EQ(dialogs.FileRequests().size(), 1u);
        EXPECT_EQ(dialogs.FileRequests()[0].filter, "bitmap files(*.bmp)|*.bmp|All Files(*.*)|*.*||");
        EXPECT_EQ(dialogs.FileRequests()[0].title, "保存成图片");
    }
}

TEST_F(WaveFixture, ASmallDragSelectsTheRowButMakesNoSelection)
{
    answer = wavepane::kCmdFindNext;
    Drag(CPoint(55, 30), CPoint(59, 60));
    EXPECT_EQ(host.finds, 0);
    EXPECT_TRUE(ctrl->Rows().At(1)->IsSelected());
    EXPECT_FALSE(ctrl->Rows().At(0)->IsSelected());
}

TEST_F(WaveFixture, ContextMenuListsPlaceAndGoToItemsForMarksButTheTrigger)
{
    answer = wavepane::kCmdPlaceMarkFirst + 2;  // place M2 here
    SendMouse(ctrl->Wave(), WM_RBUTTONUP, CPoint(300, 10));
    EXPECT_EQ(ctrl->Marks()[2].position, 30);
    const auto has = [this](const char* text) {
        return std::find(menuTexts.begin(), menuTexts.end(), CString(text)) != menuTexts.end();
    };
    EXPECT_TRUE(has("放置 M1") && has("放置 M2") && has("到 M1") && has("到 M2"));
    EXPECT_FALSE(has("放置  T "));
    ctrl->Marks().resize(1);
    answer = 0;
    SendMouse(ctrl->Wave(), WM_RBUTTONUP, CPoint(300, 10));
    EXPECT_EQ(menuTexts.size(), 11u);  // sub-menu 1 alone
}

// A capture without a trigger: "go to the trigger" is grayed and goes nowhere; a triggered one's goes.
TEST_F(WaveFixture, ContextMenuGoesToTheTriggerOnlyWhereTheCaptureHoldsOne)
{
    for (const LONGLONG trigger : {kNoTriggerPos, LONGLONG{1500}}) {
        ctrl->Marks()[kTriggerMarkIndex].position = trigger;
        ctrl->Wave().SetHorzPos(0);
        answer = wavepane::kCmdGotoTrigger;
        SendMouse(ctrl->Wave(), WM_RBUTTONUP, CPoint(300, 10));
        const bool offered = std::find(grayed.begin(), grayed.end(), wavepane::kCmdGotoTrigger) == grayed.end();
        EXPECT_EQ(offered, trigger != kNoTriggerPos);
        EXPECT_EQ(ctrl->Wave().HorzPos() > 0, trigger != kNoTriggerPos) << trigger;
    }
}

TEST_F(WaveFixture, DraggingAMarkSnapsToTheEdgeAndMovesItsGroup)
{
    WaveMarkArray& marks = ctrl->Marks();
    marks[1].group = 2;
    marks[2].group = 2;  // M1 at 40, M2 at 70
    CWnd& wave = ctrl->Wave();
    SendMouse(wave, WM_LBUTTONDOWN, CPoint(401, 10), MK_LBUTTON);  // near M1
    EXPECT_EQ(ctrl->Wave().DraggedMark(), 1);
    SendMouse(wave, WM_MOUSEMOVE, CPoint(453, 10), MK_LBUTTON);  // sample 45 over CLK, moving right
    EXPECT_EQ(marks[1].position, 45);
    EXPECT_EQ(marks[2].position, 75);
    EXPECT_EQ(ctrl->Wave().SnapPos(), 50);
    SendMouse(wave, WM_LBUTTONUP, CPoint(453, 10));
    EXPECT_EQ(marks[1].position, 50);
    EXPECT_EQ(marks[2].position, 80);
    EXPECT_EQ(marks[0].position, 10);  // the trigger mark never moves
}

TEST_F(WaveFixture, AMarkHeldAtTheLeftEdgeScrollsUntilSampleZero)
{
    FakeClock clock;
    ctrl->Wave().SetTimer(CWaveWnd::kDragTimer, CWaveWnd::kDragTimerMs);  // onto the fake clock
    ctrl->Wave().SetHorzPos(300);                                         // samples 30 on
    CWnd& wave = ctrl->Wave();
    SendMouse(wave, WM_LBUTTONDOWN, CPoint(101, 10), MK_LBUTTON);  // M1 at 40: x = 100
    SendMouse(wave, WM_MOUSEMOVE, CPoint(2, 10), MK_LBUTTON);      // sample 30
    clock.Advance(200);
    EXPECT_EQ(ctrl->Marks()[1].position, 20);
    EXPECT_EQ(ctrl->Wave().HorzPos(), 200);
    clock.Advance(1000);
    EXPECT_EQ(ctrl->Marks()[1].position, 0);
    EXPECT_EQ(ctrl->Wave().HorzPos(), 0);
    SendMouse(wave, WM_LBUTTONUP, CPoint(2, 10));
}

TEST_F(WaveFixture, KeysPageZoomAndGoToTheEnds)
{
    CWnd& wave = ctrl->Wave();
    wave.SetFocus();
    SendKey(wave, VK_RIGHT);
    EXPECT_EQ(ctrl->Wave().HorzPos(), 100);
    SendKey(wave, VK_NEXT);
    EXPECT_EQ(ctrl->Wave().HorzPos(), 100 + ctrl->Wave().Horz().Page());
    SendKey(wave, VK_END);
    EXPECT_EQ(ctrl->Wave().HorzPos(), ctrl->Wave().Horz().Total() - ctrl->Wave().Horz().Page());
    SendKey(wave, VK_HOME);
    EXPECT_EQ(ctrl->Wave().HorzPos(), 0);
    const int level = ctrl->GetZoom();
    SendKey(wave, VK_ADD);
    EXPECT_EQ(ctrl->GetZoom(), level + 1);
}

TEST_F(WaveFixture, ValueTooltipTextForChannelAndBusRows)
{
    EXPECT_EQ(ctrl->Wave().ValueTipAt(CPoint(155, 10)), "CLK=0x1(1)\n宽度=100ns");
    EXPECT_EQ(ctrl->Wave().ValueTipAt(CPoint(455, 30)), "DATA=0x1(1)\n宽度=400ns");
    EXPECT_EQ(ctrl->Wave().ValueTipAt(CPoint(155, 290)), "");  // below the rows
    // A long name reaches the tooltip whole; the fixed buffer holds only whole characters.
    ctrl->Rows().At(0)->SetName(CString('x', 77) + "时钟");
    NMTTDISPINFO info;
    ctrl->Wave().FillValueTip(info, CPoint(155, 10));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_EQ(CString(info.lpszText), ctrl->Wave().ValueTipAt(CPoint(155, 10)));
    const CString head(info.szText);
    EXPECT_EQ(head.GetLength(), 77);  // 79 bytes would end inside the first Chinese character
    EXPECT_EQ(CString(info.lpszText).Left(head.GetLength()), head);
}

// The value tip asks again as the pointer enters another area of its grid (5 by 20 pixels, 300
// by 40 of them, each without its last pixel row); only the area under the pointer is a tool.
TEST_F(WaveFixture, ValueTipAreasFollowTheGrid)
{
    const struct {
        CPoint point;
        UINT_PTR id;
        CRect rect;
    } cases[] = {
        {{0, 0}, 1, {0, 0, 5, 19}},                     // the first area
        {{7, 45}, 602, {5, 40, 10, 59}},                // column 1 of row 2
        {{1499, 799}, 12'000, {1495, 780, 1500, 799}},  // the last area
        {{1500, 10}, 0, {}},                            // right of the grid
        {{10, 800}, 0, {}},                             // below it
        {{-1, 10}, 0, {}},                              // left of the window
    };
    for (const auto& c : cases) {
        const CWaveWnd::TipArea area = CWaveWnd::TipAreaAt(c.point);
        EXPECT_EQ(area.id, c.id) << c.point.x << "," << c.point.y;
        if (c.id != 0) {
            EXPECT_EQ(area.rect, c.rect) << c.point.x << "," << c.point.y;
        }
    }
    // Moving over the display keeps one tool, the area under the pointer's.
    CWnd& wave = ctrl->Wave();
    for (const CPoint p : {CPoint(155, 10), CPoint(455, 30), CPoint(456, 30), CPoint(155, 19)})
        SendMouse(wave, WM_MOUSEMOVE, p);
    EXPECT_EQ(ctrl->Wave().ValueTip().GetToolCount(), 1);
}

// The pane, its tree and its waveform paint straight on their windows: a full repaint shows the
// same picture, nothing a smaller paint left shows once the pane grows back, and rows scrolled up
// by a whole row show exactly as they did one row lower.
TEST_F(WaveFixture, RepaintsResizesAndScrollsShowTheSamePixels)
{
    const Image shown = Render(host);
    ctrl->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(Render(host).pixels, shown.pixels);
    ctrl->MoveWindow(0, 0, 500, 200);
    Render(host);
    ctrl->MoveWindow(0, 0, 826, 300);
    EXPECT_EQ(Render(host).pixels, shown.pixels);

    // Short enough to scroll: the tree and the waveform move up one row, the band stays.
    ctrl->MoveWindow(0, 0, 826, 150);
    const Image top = Render(host);
    const int row = ctrl->Rows().At(0)->GetHeight();
    ctrl->Wave().SetVertPos(row);
    ASSERT_EQ(ctrl->Wave().VertPos(), row);
    const Image scrolled = Render(host);
    CRect waveClient;
    ctrl->Wave().GetClientRect(&waveClient);  // less its scroll bars, whose thumbs move
    waveClient.OffsetRect(ctrl->Geometry().WaveRect().left, ctrl->Geometry().WaveRect().top);
    for (const CRect& area : {ctrl->Geometry().TreeRect(), waveClient}) {
        for (int y = area.top; y < area.bottom - row; ++y)
            for (int x = area.left; x < area.right; ++x)
                ASSERT_EQ(scrolled.At(x, y), top.At(x, y + row)) << x << "," << y;
    }
    for (int x = 0; x < top.width; ++x)
        ASSERT_EQ(scrolled.At(x, kRulerHeight - 1), top.At(x, kRulerHeight - 1)) << x;
}
