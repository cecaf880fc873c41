// The go-to-mark dialog, driven headless.
#include <gtest/gtest.h>

#include "ISampleSource.h"
#include "platform/testkit/UiTestKit.h"
#include "search/GotoMarkDlg.h"
#include "testing/StubWavePane.h"

namespace {

TEST(GotoMarkDlg, ListsTheMarksAndGoesToTheChosenOne)
{
    vyn::testing::StubWavePane pane;
    pane.marks.push_back({LONGLONG{1} << 40, 0, "Far", 0});
    for (int chosen : {3, -1}) {
        vyn::testkit::ModalDriver driver;
        driver.Then([&](CWnd& window) -> INT_PTR {
            auto* list = static_cast<CListCtrl*>(vyn::testkit::FindControl(window, IDC_MARK_LIST));
            EXPECT_EQ(list->GetItemCount(), 4);
            EXPECT_EQ(list->GetItemText(1, 0), "M1");
            EXPECT_EQ(list->GetItemText(3, 1), "1099511627776 (10995.1162778s)");  // a 64-bit position in full
            if (chosen >= 0) list->SetItemState(chosen, LVIS_SELECTED, LVIS_SELECTED);
            vyn::testkit::Click(window, IDOK);
            return IDOK;
        });
        pane.wentToMark = -1;
        GotoChosenMark(pane);
        EXPECT_EQ(pane.wentToMark, chosen);  // OK with no row chosen goes nowhere
        EXPECT_EQ(driver.Unexpected(), 0);
    }
}

// A capture that did not trigger: the trigger mark shows no position, and choosing it goes nowhere.
TEST(GotoMarkDlg, ATriggerMarkWithoutATriggerShowsNoPositionAndGoesNowhere)
{
    vyn::testing::StubWavePane pane;
    pane.marks[kTriggerMarkIndex].position = kNoTriggerPos;
    for (int chosen : {0, 1}) {
        vyn::testkit::ModalDriver driver;
        driver.Then([&](CWnd& window) -> INT_PTR {
            auto* list = static_cast<CListCtrl*>(vyn::testkit::FindControl(window, IDC_MARK_LIST));
            EXPECT_EQ(list->GetItemText(0, 0), kTriggerMarkName);
            EXPECT_EQ(list->GetItemText(0, 1), "");
            EXPECT_NE(list->GetItemText(1, 1), "");
            list->SetItemState(chosen, LVIS_SELECTED, LVIS_SELECTED);
            vyn::testkit::Click(window, IDOK);
            return IDOK;
        });
        pane.wentToMark = -1;
        GotoChosenMark(pane);
        EXPECT_EQ(pane.wentToMark, chosen == 0 ? -1 : 1);
        EXPECT_EQ(driver.Unexpected(), 0);
    }
}

// The sample number says it is one by the time beside it; without a rate the number stands alone.
TEST(GotoMarkDlg, PositionsShowTheirTimeWhenTheRateIsKnown)
{
    const struct {
        LONGLONG position;
        float rate;
        const char* text;
    } cases[] = {
        {1500, 1e8f, "1500 (15us)"},
        {0, 1e8f, "0 (0s)"},
        {-250, 1e6f, "-250 (-250us)"},
        {1500, 0, "1500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkPositionText(c.position, c.rate), c.text) << c.position;
}

}  // namespace
