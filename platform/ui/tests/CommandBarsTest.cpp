// Toolbars kept in step by update-UI at idle, docking panes, and the saved bar layout.
#include "FrameFixture.h"
#include "platform/ui/CommandBars.h"

using namespace frametest;

namespace {
constexpr UINT IDR_TOOLBAR = 128;
constexpr UINT ID_CYMOMETER = 32914, ID_LABEL_HIGH = 32838;
constexpr UINT ID_PANE_MEASURE = 182;
}  // namespace

TEST_F(FrameFixture, ToolbarButtonsControlsAndLabelsFollowUpdateUiAtIdle)
{
    TestDoc* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    vyn::ui::RegisterToolBar(AfxGetInstanceHandle(), IDR_TOOLBAR, {ID_FILE_NEW, 0, ID_RUN_ONCE, ID_RUN_REPEAT, ID_STOP, ID_NOBODY, ID_CYMOMETER});
    CToolBar bar;
    ASSERT_TRUE(bar.Create(main, AFX_IDW_TOOLBAR, "Standard"));
    ASSERT_TRUE(bar.LoadToolBar(IDR_TOOLBAR));
    EXPECT_EQ(bar.GetCount(), 7);
    EXPECT_EQ(bar.GetItemID(1), 0u);
    CWnd meter;
    ASSERT_TRUE(meter.Create(nullptr, "meter", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), main, ID_CYMOMETER));
    ASSERT_TRUE(bar.SetButtonControl(ID_CYMOMETER, &meter));
    ASSERT_TRUE(bar.InsertLabel(-1, ID_LABEL_HIGH, ""));
    main->MapUpdateCommandUI(ID_LABEL_HIGH, [](CCmdUI* ui) { ui->SetText("高位"); });

    doc->runRequest = 2;
    vyn::ui::RunIdleHandlers();
    EXPECT_TRUE(bar.IsButtonEnabled(ID_FILE_NEW));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_RUN_ONCE));
    EXPECT_EQ(bar.GetButtonCheck(ID_RUN_REPEAT), 2);  // indeterminate: a repeated run
    EXPECT_TRUE(bar.IsButtonEnabled(ID_STOP));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_NOBODY));
    EXPECT_EQ(bar.GetLabelText(ID_LABEL_HIGH), CString("高位"));
    EXPECT_TRUE(meter.IsWindowVisible());

    EXPECT_TRUE(bar.PressButton(ID_STOP));
    EXPECT_EQ(doc->runRequest, 0);
    vyn::ui::RunIdleHandlers();
    EXPECT_TRUE(bar.PressButton(ID_RUN_ONCE));
    EXPECT_EQ(doc->runRequest, 1);
    EXPECT_FALSE(bar.PressButton(ID_NOBODY));  // a disabled button does nothing
    bar.DestroyWindow();
}

TEST_F(FrameFixture, DockingPanesDockFloatHideAndToggle)
{
    CDockingPaneManager panes;
    ASSERT_TRUE(panes.InstallDockingPanes(main));
    CWnd content;
    int requests = 0;
    main->MapMessage(CDockingPaneManager::NotifyMessage(), [&](WPARAM wParam, LPARAM lParam) -> LRESULT {
        auto* pane = reinterpret_cast<CDockingPane*>(lParam);
        if (wParam == CDockingPaneManager::DPN_SHOWWINDOW && !pane->GetChild()) {
            ++requests;
            content.Create(nullptr, "measurements", WS_CHILD | WS_VISIBLE, CRect(0, 0, 210, 60), main, 1000);
            pane->Attach(&content);
        }
        return 0;
    });
    ASSERT_NE(panes.CreatePane(ID_PANE_MEASURE, CRect(0, 0, 210, 60), dockBottomOf, "Measurements"), nullptr);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(panes.IsPaneClosed(ID_PANE_MEASURE));
    EXPECT_EQ(panes.GetPaneDirection(ID_PANE_MEASURE), dockBottomOf);

    panes.TogglePane(ID_PANE_MEASURE);
    EXPECT_TRUE(panes.IsPaneClosed(ID_PANE_MEASURE));
    panes.TogglePane(ID_PANE_MEASURE);
    EXPECT_FALSE(panes.IsPaneClosed(ID_PANE_MEASURE));
    EXPECT_EQ(requests, 1);  // the window is made once

    panes.FloatPane(ID_PANE_MEASURE, CRect(100, 100, 400, 200));
    EXPECT_TRUE(panes.IsPaneFloating(ID_PANE_MEASURE));
    panes.DockPane(ID_PANE_MEASURE, dockRightOf);
    EXPECT_FALSE(panes.IsPaneFloating(ID_PANE_MEASURE));
    EXPECT_EQ(panes.GetPaneDirection(ID_PANE_MEASURE), dockRightOf);
}

TEST_F(FrameFixture, BarLayoutIsSavedAndRestoredInTheProfile)
{
    CToolBar bar;
    ASSERT_TRUE(bar.Create(main, AFX_IDW_TOOLBAR, "Standard"));
    const UINT buttons[] = {ID_FILE_NEW};
    bar.SetButtons(buttons, 1);
    CDockingPaneManager panes;
    ASSERT_TRUE(panes.InstallDockingPanes(main));
    panes.CreatePane(ID_PANE_MEASURE, CRect(0, 0, 210, 60), dockBottomOf, "Measurements");
    vyn::ui::ProcessPendingEvents();

    EXPECT_FALSE(main->LoadBarState("CommandBars"));  // nothing saved yet
    bar.ShowWindow(SW_HIDE);
    panes.ClosePane(ID_PANE_MEASURE);
    ASSERT_TRUE(main->SaveBarState("CommandBars"));
    bar.ShowWindow(SW_SHOW);
    panes.ShowPane(ID_PANE_MEASURE);
    ASSERT_TRUE(main->LoadBarState("CommandBars"));
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_TRUE(panes.IsPaneClosed(ID_PANE_MEASURE));

    // A damaged entry is refused and changes nothing.
    app->WriteProfileString("CommandBars", "Layout", "not a layout");
    bar.ShowWindow(SW_SHOW);
    EXPECT_FALSE(main->LoadBarState("CommandBars"));
    EXPECT_TRUE(bar.IsWindowVisible());
    bar.DestroyWindow();
}
