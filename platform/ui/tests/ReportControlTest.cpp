// The report control driven by id: check cells, sorting by a check column and by the items' own
// comparison, in-place editing started by a click or by the program, and a header drawn by a paint
// manager of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/ReportControl.h"

namespace {

constexpr UINT IDC_REPORT = 1000;
constexpr COLORREF kBand = RGB(200, 40, 40);

class BandHeader : public CReportPaintManager {
public:
    BandHeader() { m_headerHeight = 40; }
    void DrawColumnHeader(CDC* dc, CReportColumn* column, const CRect& rect) override
    {
        CRect caption = rect;
        if (column->GetIndex() > 1) {
            dc->FillSolidRect(rect.left, rect.top, rect.Width(), m_headerHeight / 2, kBand);
            caption.top += m_headerHeight / 2;
        }
        CReportPaintManager::DrawColumnHeader(dc, column, caption);
    }
};

class Page : public CWnd {
public:
    std::vector<std::pair<UINT, int>> events;  // (code, row)

protected:
    BOOL OnNotify(WPARAM, LPARAM l, LRESULT*) override
    {
        auto* nm = reinterpret_cast<NMREPORTRECORDITEM*>(l);
        if (nm->hdr.idFrom == IDC_REPORT) events.emplace_back(nm->hdr.code, nm->row);
        return TRUE;
    }
};

CReportRecord* BusRecord(const char* name, bool ch1, bool ch0)
{
    auto* r = new CReportRecord;
    r->AddItem(new CReportRecordItemText(name));
    for (bool on : {ch1, ch0}) {
        CReportRecordItem* check = r->AddItem(new CReportRecordItem);
        check->HasCheckbox(TRUE);
        check->SetChecked(on);
    }
    return r;
}

TEST(ReportControl, ChecksSortingEditingAndTheProgramsHeader)
{
    Page page;
    ASSERT_TRUE(page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CReportControl report;
    ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &page, IDC_REPORT));
    report.SetPaintManager(new BandHeader);
    report.AddColumn(new CReportColumn(0, "Name", 100));
    report.AddColumn(new CReportColumn(1, "CH1", 40));
    report.AddColumn(new CReportColumn(2, "CH0", 40));
    report.AddRecord(BusRecord("SPI", true, true));
    report.AddRecord(BusRecord("I2C", false, true));
    report.AddRecord(BusRecord("CAN", true, false));
    report.Populate();
    auto* found = dynamic_cast<CReportControl*>(page.GetDlgItem(IDC_REPORT));
    ASSERT_EQ(found, &report);

    // Sorting by a check column puts the rows without the channel first.
    report.SortBy(1, TRUE);
    EXPECT_EQ(static_cast<CReportRecordItemText*>(report.GetRecord(0)->GetItem(0))->GetValue(), "I2C");

    // A click in a check cell toggles it and says so.
    const CRect cell = report.GetCellRect(0, 1);
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, cell.CenterPoint(), MK_LBUTTON);
    EXPECT_TRUE(report.GetRecord(0)->GetItem(1)->IsChecked());
    EXPECT_EQ(report.GetFocusedRow(), 0);
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(NM_REPORT_CHECKED, 0)),
              page.events.end());

    // A click at the name of the last row starts editing it; Enter keeps the text.
    const int rows = report.GetRowCount();
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(5, 40 + CReportControl::kRowHeight * (rows - 1) + 3),
                            MK_LBUTTON);
    ASSERT_TRUE(report.IsEditing());
    CWnd* edit = report.GetDlgItem(0xE920);
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("UART");
    report.CommitEdit();
    EXPECT_FALSE(report.IsEditing());
    EXPECT_EQ(report.GetRecord(rows - 1)->GetItem(0)->GetCaption(), "UART");
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(NM_REPORT_VALUECHANGED, rows - 1)),
              page.events.end());

    // The header band of the paint manager over the channel columns only.
    const vyn::testkit::Image img = vyn::testkit::Render(report);
    EXPECT_NE(img.At(110, 5), kBand);  // column 1 keeps the plain header
    EXPECT_EQ(img.At(160, 5), kBand);
    EXPECT_NE(img.At(50, 5), kBand);
    EXPECT_NE(img.At(160, 30), kBand);
}

// A rate column that sorts by value, not by its text.
class RateItem : public CReportRecordItemText {
public:
    explicit RateItem(int hz) : CReportRecordItemText(CString(std::to_string(hz))), m_hz(hz) {}
    int Compare(const CReportRecordItem* other) const override
    {
        const int theirs = static_cast<const RateItem*>(other)->m_hz;
        return m_hz < theirs ? -1 : m_hz > theirs ? 1 : 0;
    }

private:
    int m_hz;
};

TEST(ReportControl, ItemComparisonsSortAndTheProgramStartsEditing)
{
    Page page;
    ASSERT_TRUE(page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CReportControl report;
    ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &page, IDC_REPORT));
    report.AddColumn(new CReportColumn(0, "Name", 100));
    report.AddColumn(new CReportColumn(1, "Rate", 80));
    for (const auto& [name, hz] : {std::pair{"SPI", 100}, std::pair{"I2C", 9}, std::pair{"CAN", 20}}) {
        auto* r = report.AddRecord(new CReportRecord);
        r->AddItem(new CReportRecordItemText(name));
        r->AddItem(new RateItem(hz));
    }
    report.Populate();
    auto name = [&](int row) { return report.GetRecord(row)->GetItem(0)->GetCaption(); };

    report.SetFocusedRow(2);  // CAN
    report.SortBy(1, TRUE);
    EXPECT_EQ((std::vector<CString>{name(0), name(1), name(2)}), (std::vector<CString>{"I2C", "CAN", "SPI"}));
    EXPECT_EQ(report.GetFocusedRow(), 1);  // the focus stays with its record
    report.SortBy(1, FALSE);
    EXPECT_EQ(name(0), "SPI");

    // Editing started by the program; a re-sort before it ends keeps the text with its record.
    ASSERT_TRUE(report.EditItem(2, 0));  // I2C
    ASSERT_TRUE(report.IsEditing());
    report.GetDlgItem(0xE920)->SetWindowText("I3C");
    report.SortBy(1, TRUE);
    report.CommitEdit();
    EXPECT_EQ(name(0), "I3C");
    EXPECT_EQ((std::vector<CString>{name(1), name(2)}), (std::vector<CString>{"CAN", "SPI"}));
    EXPECT_FALSE(report.EditItem(0, 5));  // no such column
    EXPECT_FALSE(report.IsEditing());

    // A right click focuses its row and asks the page for the context menu there.
    page.events.clear();
    vyn::testkit::SendMouse(report, WM_RBUTTONDOWN, report.GetCellRect(2, 1).CenterPoint(), MK_RBUTTON);
    EXPECT_EQ(report.GetFocusedRow(), 2);
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(static_cast<UINT>(NM_RCLICK), 2)),
              page.events.end());
}

}  // namespace
