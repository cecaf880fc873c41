// The measurement pane's layout and the mark-to-mark dialog, headless.
#include <gtest/gtest.h>

#include "measure/MarkToMarkDlg.h"
#include "measure/MeasureWnd.h"
#include "platform/testkit/UiTestKit.h"

namespace {

TEST(MeasureWnd, BoxesWrapBeforeTheRightEdgeLessTen)
{
    const std::vector<CRect> boxes = LayoutMeasureBoxes({{100, 13}, {81, 13}, {50, 13}, {80, 13}}, 200);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], CRect(2, 2, 108, 21));
    EXPECT_EQ(boxes[1], CRect(2, 25, 89, 44));    // 110 + 81 + 10 passes 200: a new line
    EXPECT_EQ(boxes[2], CRect(93, 25, 149, 44));  // 91 + 50 + 10 fits
    EXPECT_EQ(boxes[3], CRect(2, 48, 88, 67));
}

TEST(MarkToMarkDlg, OffersTheMarksKindsAndSignals)
{
    const WaveMarkArray marks = {{10, 0, " T ", 0}, {40, 0, "M1", 0}, {70, 0, "M2", 0}};
    BusArray buses(3);
    buses[0].Name = "CLK";
    buses[0].Mask.set(0);
    buses[1].Name = "D";
    buses[1].Mask.set(1).set(2);
    buses[2].Name = "None";  // no channels: no entry
    vyn::testkit::ModalDriver driver;
    driver.Then([&](CWnd& window) -> INT_PTR {
        auto* signal = static_cast<CComboBox*>(vyn::testkit::FindControl(window, IDC_MEASURE_SIGNAL));
        EXPECT_EQ(signal->GetCount(), 3);         // CLK, D[0], D[1]
        EXPECT_FALSE(signal->IsWindowVisible());  // the interval reads no signal
        EXPECT_EQ(vyn::testkit::GetText(window, IDC_MEASURE_FROM), " T ");
        EXPECT_EQ(vyn::testkit::GetText(window, IDC_MEASURE_TO), "M2");
        auto* kind = static_cast<CComboBox*>(vyn::testkit::FindControl(window, IDC_MEASURE_KIND));
        EXPECT_EQ(kind->GetCount(), kMeasureKinds);
        kind->SetCurSel(kMeasureDutyRatio);
        window.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MEASURE_KIND, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(kind->GetSafeHwnd()));
        signal->SetCurSel(2);
        vyn::testkit::Click(window, IDOK);
        return IDOK;
    });
    CMarkToMarkDlg dialog(marks, buses);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_item.fromMark, " T ");
    EXPECT_EQ(dialog.m_item.toMark, "M2");
    EXPECT_EQ(dialog.m_item.kind, kMeasureDutyRatio);
    EXPECT_EQ(dialog.m_item.third, "D[1]");
}

// A capture without a trigger: its trigger mark is offered neither to measure from nor to; a
// triggered capture's is.
TEST(MarkToMarkDlg, OffersNoTriggerMarkWhereTheCaptureHoldsNone)
{
    const BusArray buses(1);
    for (const LONGLONG trigger : {kNoTriggerPos, LONGLONG{10}}) {
        const WaveMarkArray marks = {{trigger, 0, " T ", 0}, {40, 0, "M1", 0}, {70, 0, "M2", 0}};
        const std::vector<CString> offered =
            trigger == kNoTriggerPos ? std::vector<CString>{"M1", "M2"} : std::vector<CString>{" T ", "M1", "M2"};
        vyn::testkit::ModalDriver driver;
        driver.Then([&](CWnd& window) -> INT_PTR {
            EXPECT_EQ(vyn::testkit::ComboTexts(window, IDC_MEASURE_FROM), offered);
            EXPECT_EQ(vyn::testkit::ComboTexts(window, IDC_MEASURE_TO), offered);
            vyn::testkit::Click(window, IDOK);
            return IDOK;
        });
        CMarkToMarkDlg dialog(marks, buses);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_item.fromMark, offered.front());
        EXPECT_EQ(dialog.m_item.toMark, "M2");
    }
}

}  // namespace
