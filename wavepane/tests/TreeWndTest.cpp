// The row-name tree under real mouse and key input: expand boxes, row borders, keys, drag and
// drop of rows, its context menus, and its painting of names and activity boxes.
#include <gtest/gtest.h>

#include "MaskHelpers.h"
#include "RunSource.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Menu.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"

using namespace vyn::testkit;

namespace {

struct TreeFixture : ::testing::Test {
    CWnd host;
    std::unique_ptr<CWavePaneCtrl> ctrl;
    BusArray buses;
    RunSource source{{{0, Value(0)}}, 1'000};

    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
        ctrl = std::make_unique<CWavePaneCtrl>(&host);
        ASSERT_TRUE(ctrl->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), &host, 50));
        vyn::ui::ProcessPendingEvents();
        buses.push_back({Channels({0, 1}), "A"});
        buses.push_back({Channels({2}), "B"});
        buses.push_back({Channels({3}), "C"});
        ctrl->SetBusArray(&buses);
        ctrl->SetSampleSource(&source);
        ctrl->RebuildRows();  // A A[0] A[1] B C, 25 pixels each
    }
    std::vector<CString> Names() const
    {
        std::vector<CString> names;
        for (IWaveRow* row : ctrl->Rows().Rows())
            names.push_back(row->GetName());
        return names;
    }
};

}  // namespace

TEST_F(TreeFixture, ExpandBoxCollapsesAndExpandsABus)
{
    CWnd& tree = ctrl->Tree();
    SendMouse(tree, WM_LBUTTONDOWN, CPoint(9, 12), MK_LBUTTON);
    SendMouse(tree, WM_LBUTTONUP, CPoint(9, 12));
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "B", "C"}));
    SendMouse(tree, WM_LBUTTONDOWN, CPoint(9, 12), MK_LBUTTON);
    SendMouse(tree, WM_LBUTTONUP, CPoint(9, 12));
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "A[0]", "A[1]", "B", "C"}));
    EXPECT_TRUE(ctrl->Rows().At(0)->IsSelected());
}

TEST_F(TreeFixture, DraggingARowBorderResizesABusAndItsChannels)
{
    CWnd& tree = ctrl->Tree();
    SendMouse(tree, WM_LBUTTONDOWN, CPoint(60, 24), MK_LBUTTON);  // A's bottom border
    SendMouse(tree, WM_MOUSEMOVE, CPoint(60, 40), MK_LBUTTON);
    EXPECT_EQ(ctrl->Rows().At(0)->GetHeight(), 40);
    EXPECT_EQ(ctrl->Rows().At(1)->GetHeight(), 40);
    SendMouse(tree, WM_MOUSEMOVE, CPoint(60, 20), MK_LBUTTON);  // below 24: refused
    EXPECT_EQ(ctrl->Rows().At(0)->GetHeight(), 40);
    SendMouse(tree, WM_LBUTTONUP, CPoint(60, 20));
    EXPECT_EQ(Names().size(), 5u);  // a border press never drags a row
}

TEST_F(TreeFixture, ArrowKeysMoveTheSelection)
{
    CWnd& tree = ctrl->Tree();
    tree.SetFocus();
    SendKey(tree, VK_DOWN);
    EXPECT_EQ(ctrl->Tree().FirstSelected(), 0);
    SendKey(tree, VK_DOWN);
    SendKey(tree, VK_DOWN);
    EXPECT_EQ(ctrl->Tree().FirstSelected(), 2);
    SendKey(tree, VK_UP);
    EXPECT_EQ(ctrl->Tree().FirstSelected(), 1);
}

TEST_F(TreeFixture, DragAndDropMovesABusWithItsChannelRows)
{
    CWnd& tree = ctrl->Tree();
    SendMouse(tree, WM_LBUTTONDOWN, CPoint(60, 10), MK_LBUTTON);  // A
    SendMouse(tree, WM_MOUSEMOVE, CPoint(60, 60), MK_LBUTTON);    // over A[1]: no marker
    EXPECT_EQ(ctrl->Tree().DropMarker(), -1);
    SendMouse(tree, WM_MOUSEMOVE, CPoint(60, 140), MK_LBUTTON);  // below the last row
    EXPECT_EQ(ctrl->Tree().DropMarker(), 5);
    SendMouse(tree, WM_LBUTTONUP, CPoint(60, 140));
    EXPECT_EQ(Names(), (std::vector<CString>{"B", "C", "A", "A[0]", "A[1]"}));
    EXPECT_EQ(ctrl->Tree().DropMarker(), -1);
    EXPECT_EQ(buses[0].Name, "A");  // the host's bus array keeps its order
    // A channel row cannot be dragged.
    SendMouse(tree, WM_LBUTTONDOWN, CPoint(60, 85), MK_LBUTTON);  // A[0]
    SendMouse(tree, WM_MOUSEMOVE, CPoint(60, 10), MK_LBUTTON);
    SendMouse(tree, WM_LBUTTONUP, CPoint(60, 10));
    EXPECT_EQ(Names(), (std::vector<CString>{"B", "C", "A", "A[0]", "A[1]"}));
}

TEST_F(TreeFixture, ContextMenusDeleteBusRowsAndChannelRows)
{
    std::vector<UINT> shown;
    UINT answer = wavepane::kCmdDeleteChannel;
    auto previous = vyn::ui::SetPopupMenuHook([&](CMenu& menu, int, int) {
        shown = menu.CommandIds();
        return answer;
    });
    CWnd& tree = ctrl->Tree();
    SendMouse(tree, WM_RBUTTONDOWN, CPoint(60, 35), MK_RBUTTON);  // A[0]
    EXPECT_EQ(shown, (std::vector<UINT>{wavepane::kCmdDeleteChannel, wavepane::kCmdChannelProperties}));
    EXPECT_EQ(buses[0].Mask, Channels({1}));
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "B", "C"}));  // one channel left: no channel rows
    answer = wavepane::kCmdDeleteBus;
    SendMouse(tree, WM_RBUTTONDOWN, CPoint(60, 35), MK_RBUTTON);  // B
    EXPECT_EQ(Names(), (std::vector<CString>{"A", "C"}));
    EXPECT_EQ(buses.size(), 3u);
    vyn::ui::SetPopupMenuHook(previous);
}

TEST_F(TreeFixture, PaintsNamesSelectionAndActivity)
{
    ChannelMask live[2] = {Value(0x1), Value(0x3)};  // channel 0 always high, 1 toggling
    ctrl->SetChannelActivity(live, 2);
    ctrl->Tree().SelectOnly(3);
    const int width = ctrl->Geometry().TreeWidth();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, width, 200);
    dc.SelectObject(&bitmap);
    ctrl->Tree().PaintRows(dc, width, 200);
    EXPECT_EQ(bitmap.GetPixel(100, 80), CTreeWnd::kSelectedBack);  // B's band
    // A toggles: its box is outlined in red; A[0] always high: its top quarter filled.
    EXPECT_EQ(bitmap.GetPixel(23, 12), 0x0000FFu);
    EXPECT_EQ(bitmap.GetPixel(36, 29), 0x3C3C3Cu);
}
