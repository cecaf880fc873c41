// The go-to-mark dialog, driven headless.
#include <gtest/gtest.h>

#include "GotoMarkDlg.h"
#include "StubWavePane.h"
#include "platform/testkit/UiTestKit.h"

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
            EXPECT_EQ(list->GetItemText(3, 1), "1099511627776");  // a 64-bit position in full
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

}  // namespace
