// The go-to-mark dialog, driven headless.
#include <gtest/gtest.h>

#include <vector>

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

// A capture that did not trigger: the trigger mark is not offered, and each row goes to the mark
// it names. A triggered capture offers it first, and goes to it.
TEST(GotoMarkDlg, OffersTheTriggerMarkOnlyWhereTheCaptureHoldsATrigger)
{
    const struct {
        LONGLONG trigger;
        std::vector<CString> names;
        std::vector<int> markOfRow;
    } cases[] = {
        {kNoTriggerPos, {"M1", "M2"}, {1, 2}},
        {LONGLONG{10}, {kTriggerMarkName, "M1", "M2"}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        vyn::testing::StubWavePane pane;
        pane.marks[kTriggerMarkIndex].position = c.trigger;
        for (size_t chosen = 0; chosen < c.names.size(); ++chosen) {
            SCOPED_TRACE(testing::Message() << "trigger " << c.trigger << ", row " << chosen);
            vyn::testkit::ModalDriver driver;
            driver.Then([&](CWnd& window) -> INT_PTR {
                auto* list = static_cast<CListCtrl*>(vyn::testkit::FindControl(window, IDC_MARK_LIST));
                std::vector<CString> names;
                for (int row = 0; row < list->GetItemCount(); ++row) {
                    names.push_back(list->GetItemText(row, 0));
                    EXPECT_NE(list->GetItemText(row, 1), "") << row;  // every row offered has its place
                }
                EXPECT_EQ(names, c.names);
                list->SetItemState(static_cast<int>(chosen), LVIS_SELECTED, LVIS_SELECTED);
                vyn::testkit::Click(window, IDOK);
                return IDOK;
            });
            pane.wentToMark = -1;
            GotoChosenMark(pane);
            EXPECT_EQ(pane.wentToMark, c.markOfRow[chosen]);
            EXPECT_EQ(driver.Unexpected(), 0);
        }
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
