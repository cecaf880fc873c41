// The report control driven by ids: rows from records, sorting by item comparison, selection,
// check boxes, in-place editing, the context-menu notification and a header drawn by the program.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ReportControl.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/UiApp.h"

namespace {

constexpr UINT kReportId = 1000;

// A check item that sorts by its state alone: unchecked rows first in increasing order.
class CheckItem : public CReportRecordItem {
public:
    explicit CheckItem(BOOL checked)
    {
        HasCheckbox(TRUE);
        SetChecked(checked);
    }
    int Compare(CReportColumn*, CReportRecordItem* other) override
    {
        return (IsChecked() ? 1 : 0) - (other->IsChecked() ? 1 : 0);
    }
};

CReportRecord* BusRecord(const char* name, unsigned mask, int channels)
{
    auto* record = new CReportRecord;
    record->AddItem(new CReportRecordItemText(name));
    CString count;
    count.Format("%d", __builtin_popcount(mask));
    record->AddItem(new CReportRecordItemText(count))->SetEditable(FALSE);
    for (int channel = channels - 1; channel >= 0; --channel) record->AddItem(new CheckItem((mask >> channel) & 1));
    return record;
}

// Paints a band of its own colour over the upper half of the header.
class BandPaintManager : public CReportPaintManager {
public:
    static constexpr COLORREF kBand = RGB(200, 30, 40);
    BandPaintManager() { m_nHeaderHeight = 40; }
    void DrawColumn(CDC* dc, CReportColumn* column, CReportHeader* header, CRect rc) override
    {
        CRect band(rc.left, rc.top, rc.right, rc.top + m_nHeaderHeight / 2);
        rc.top = band.bottom;
        CReportPaintManager::DrawColumn(dc, column, header, rc);
        if (column->GetIndex() >= 2) dc->FillSolidRect(&band, kBand);
    }
};

struct Notice {
    UINT code;
    int row;
    int column;
};

class ReportFixture : public ::testing::Test {
protected:
    CWnd host;
    CReportControl report;
    std::vector<Notice> notices;

    void SetUp() override
    {
        vyn::ui::EnsureApplication();
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
        for (UINT code : {NM_REPORT_CHECKED, NM_REPORT_VALUECHANGED, NM_REPORT_SELCHANGED, NM_RCLICK}) {
            host.MapNotify(code, kReportId, [this](NMHDR* header, LRESULT*) {
                auto* nm = reinterpret_cast<NMREPORTRECORDITEM*>(header);
                notices.push_back({header->code, nm->row, nm->pColumn ? nm->pColumn->GetIndex() : -1});
            });
        }
        ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), &host, kReportId));
        report.AddColumn(new CReportColumn(0, "Name", 120));
        report.AddColumn(new CReportColumn(1, "Count", 50));
        for (int i = 0; i < 4; ++i) {
            CString caption;
            caption.Format("%d", 3 - i);
            report.AddColumn(new CReportColumn(2 + i, caption, 18))->SetEditable(FALSE);
        }
        report.AddRecord(BusRecord("Data", 0b1010, 4));
        report.AddRecord(BusRecord("Clock", 0b0000, 4));
        report.AddRecord(BusRecord("Addr", 0b1110, 4));
        report.Populate();
        vyn::ui::ProcessPendingEvents();
        notices.clear();
    }
    void TearDown() override { host.DestroyWindow(); }

    std::vector<CString> RowNames() const
    {
        std::vector<CString> names;
        for (int row = 0; row < report.GetRowCount(); ++row)
            names.push_back(static_cast<CReportRecordItemText*>(report.GetRowRecord(row)->GetItem(0))->GetValue());
        return names;
    }
};

}  // namespace

TEST_F(ReportFixture, SortingUsesTheItemComparison)
{
    using Names = std::vector<CString>;
    // Channel 1: Data has it, Clock not, Addr has it. Unchecked first, equal rows keep their order.
    report.SetSortColumn(report.GetColumn(4), TRUE);
    report.Populate();
    EXPECT_EQ(RowNames(), (Names{"Clock", "Data", "Addr"}));
    report.OnHeaderClicked(4);  // the same column again: decreasing
    EXPECT_EQ(RowNames(), (Names{"Data", "Addr", "Clock"}));
    report.OnHeaderClicked(0);  // names, increasing
    EXPECT_EQ(RowNames(), (Names{"Addr", "Clock", "Data"}));
}

TEST_F(ReportFixture, SelectionChecksAndTheContextMenuNotifyTheParent)
{
    report.SelectRow(1);
    EXPECT_EQ(report.GetSelectedRows(), std::vector<int>{1});
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, NM_REPORT_SELCHANGED);

    notices.clear();
    report.OnItemCheckChanged(1, 5, TRUE);  // the user ticks Clock's channel 0
    EXPECT_TRUE(report.GetRowRecord(1)->GetItem(5)->IsChecked());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, NM_REPORT_CHECKED);
    EXPECT_EQ(notices[0].row, 1);
    EXPECT_EQ(notices[0].column, 5);

    notices.clear();
    CRect row;
    ASSERT_TRUE(report.GetRowRect(2, &row));
    CPoint point(10, (row.top + row.bottom) / 2);
    report.ClientToScreen(&point);
    report.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(report.m_hWnd), MAKELPARAM(point.x, point.y));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, NM_RCLICK);
    EXPECT_EQ(notices.back().row, 2);
    EXPECT_EQ(report.GetSelectedRows(), std::vector<int>{2});
}

TEST_F(ReportFixture, InPlaceEditingStartedByTheProgram)
{
    EXPECT_FALSE(report.EditItem(0, 1));  // the count is not editable
    EXPECT_FALSE(report.EditItem(0, 3));  // nor are the channel columns
    ASSERT_TRUE(report.EditItem(0, 0));
    EXPECT_TRUE(report.IsEditing());
    EXPECT_EQ(report.GetInplaceEditText(), CString("Data"));
    report.SetInplaceEditText("Bus 7");
    report.EndEdit(TRUE);
    EXPECT_FALSE(report.IsEditing());
    EXPECT_EQ(static_cast<CReportRecordItemText*>(report.GetRowRecord(0)->GetItem(0))->GetValue(), CString("Bus 7"));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, NM_REPORT_VALUECHANGED);

    ASSERT_TRUE(report.EditItem(1, 0));
    report.SetInplaceEditText("dropped");
    report.EndEdit(FALSE);
    EXPECT_EQ(static_cast<CReportRecordItemText*>(report.GetRowRecord(1)->GetItem(0))->GetValue(), CString("Clock"));
}

TEST_F(ReportFixture, AProgramsPaintManagerDrawsTheHeaderOverFixedColumns)
{
    report.SetPaintManager(new BandPaintManager);
    vyn::ui::ProcessPendingEvents();
    const auto image = vyn::testkit::Render(report);
    // Name 120 and count 50 pixels wide: the channel columns start at x = 170.
    struct Case {
        int x, y;
        bool band;
    };
    const Case cases[] = {{175, 5, true}, {230, 15, true}, {165, 5, false}, {60, 5, false}, {175, 30, false}};
    for (const Case& c : cases)
        EXPECT_EQ(image.At(c.x, c.y) == BandPaintManager::kBand, c.band) << c.x << "," << c.y;
    CRect firstRow;
    ASSERT_TRUE(report.GetRowRect(0, &firstRow));
    EXPECT_GE(firstRow.top, 40);  // below a header of 40 pixels
}
