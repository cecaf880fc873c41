// The report control driven by id: check cells, sorting by a check column and by the items' own
// comparison, in-place editing started by a click or by the program, and a header drawn by a paint
// manager of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/ReportControl.h"

namespace {

constexpr UINT IDC_REPORT_CTRL = 1000;
// A colour found only in the band, so a pixel of it proves that the paint manager's own drawing
// ran.
constexpr COLORREF kBand = RGB(200, 40, 40);

// Doubles as a check that a derived paint manager can change the header's height and drawing while
// leaving the captions to the base class.
class BandHeader : public CReportPaintManager {
public:
    // With 40 pixels, the band takes the upper 20 and the caption the lower 20 in the columns that
    // have one.
    BandHeader() { m_headerHeight = 40; }
    void DrawColumnHeader(CDC* dc, CReportColumn* column, const CRect& rect) override
    {
        CRect caption = rect;
        // Columns 0 and 1 keep the full rectangle for their caption; the band starts at column 2.
        if (column->GetIndex() > 1) {
            dc->FillSolidRect(rect.left, rect.top, rect.Width(), m_headerHeight / 2, kBand);
            caption.top += m_headerHeight / 2;
        }
        CReportPaintManager::DrawColumnHeader(dc, column, caption);
    }
};

// Parent window that records what the control reports to it, so the tests can check notifications
// and keys as a program's page would receive them.
class Page : public CWnd {
public:
    std::vector<std::pair<UINT, int>> events;  // (code, row)
    std::vector<UINT> keysSeen;                // keys that reached the page's pre-translation

    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN) keysSeen.push_back(static_cast<UINT>(msg->wParam));
        // FALSE lets the message go on to its window; the page only watches.
        return FALSE;
    }

protected:
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override
    {
        auto* nm = reinterpret_cast<NMREPORTRECORDITEM*>(l);
        // A key notification carries an NMKEY and not an item record, so it is left out before the
        // row is read.
        if (nm->hdr.idFrom == IDC_REPORT_CTRL && nm->hdr.code != NM_KEYDOWN) events.emplace_back(nm->hdr.code, nm->row);
        // The base class still gets the notification, which keeps handlers added with MapNotify
        // working and lets them set the result.
        CWnd::OnNotify(w, l, result);
        return TRUE;
    }
};

// A report control filling a page that records its notifications.
struct ReportOnPage : ::testing::Test {
    // Declared before the report, so the control is destroyed first and its parent after it.
    Page page;
    CReportControl report;
    void SetUp() override
    {
        ASSERT_TRUE(page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &page, IDC_REPORT_CTRL));
    }
};

// Builds a name and two check cells, in the order of the columns: item 1 is CH1 and item 2 is CH0.
// The record is handed on to AddRecord, and nothing here deletes it.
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

// The bus page's table of three buses over two channels, with a banded header.
struct BusTable : ReportOnPage {
    // The base fixture has to create the windows first. The records come before Populate, which
    // makes the rows from them.
    void SetUp() override
    {
        ReportOnPage::SetUp();
        // The band header makes the header 40 pixels high, which the click positions in these
        // tests count on.
        report.SetPaintManager(new BandHeader);
        report.AddColumn(new CReportColumn(0, "Name", 100));
        report.AddColumn(new CReportColumn(1, "CH1", 40));
        report.AddColumn(new CReportColumn(2, "CH0", 40));
        report.AddRecord(BusRecord("SPI", true, true));
        report.AddRecord(BusRecord("I2C", false, true));
        report.AddRecord(BusRecord("CAN", true, false));
        report.Populate();
    }
};

TEST_F(BusTable, SortingByACheckColumnPutsTheRowsWithoutTheChannelFirst)
{
    // The page finds the control by its id and gets back the same C++ object, which is how a
    // program's page would reach it.
    ASSERT_EQ(dynamic_cast<CReportControl*>(page.GetDlgItem(IDC_REPORT_CTRL)), &report);
    report.SortBy(1, TRUE);
    // I2C is the one bus without CH1, and an ascending sort puts unchecked cells before checked
    // ones, so the first row is certain.
    EXPECT_EQ(static_cast<CReportRecordItemText*>(report.GetRecord(0)->GetItem(0))->GetValue(), "I2C");
}

// After the sort, row 0 is I2C with CH1 clear, so a single click must leave the box checked.
TEST_F(BusTable, AClickInACheckCellTogglesItAndSaysSo)
{
    report.SortBy(1, TRUE);
    const CRect cell = report.GetCellRect(0, 1);
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, cell.CenterPoint(), MK_LBUTTON);
    EXPECT_TRUE(report.GetRecord(0)->GetItem(1)->IsChecked());
    EXPECT_EQ(report.GetFocusedRow(), 0);
    // Searched for among the events instead of compared with the whole list, as the click may send
    // other notifications too.
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(NM_REPORT_CHECKED, 0)),
              page.events.end());
}

TEST_F(BusTable, AClickAtANameStartsEditingItAndCommittingKeepsTheText)
{
    const int rows = report.GetRowCount();
    // 40 is the banded header, and two row heights further plus 3 pixels lies just inside the last
    // of the three rows. The x of 5 is in the name column.
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(5, 40 + CReportControl::kRowHeight * (rows - 1) + 3),
                            MK_LBUTTON);
    ASSERT_TRUE(report.IsEditing());
    CWnd* edit = report.GetInplaceEdit();
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("UART");
    // The text typed into the edit reaches the record only now.
    report.CommitEdit();
    EXPECT_FALSE(report.IsEditing());
    // The row has not moved, because a changed name alone does not sort the table again.
    EXPECT_EQ(report.GetRecord(rows - 1)->GetItem(0)->GetCaption(), "UART");
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(NM_REPORT_VALUECHANGED, rows - 1)),
              page.events.end());
}

// The columns span 0 to 100, 100 to 140 and 140 to 180, so x 50, 110 and 160 each fall in one of
// them. A y of 5 is in the band's half of the header.
TEST_F(BusTable, TheProgramsPaintManagerDrawsTheBandOverTheChannelColumnsOnly)
{
    const vyn::testkit::Image img = vyn::testkit::Render(report);
    EXPECT_NE(img.At(110, 5), kBand);  // column 1 keeps the plain header
    EXPECT_EQ(img.At(160, 5), kBand);
    EXPECT_NE(img.At(50, 5), kBand);
    // The same column lower down, at y 30, where the caption is drawn and the band has ended.
    EXPECT_NE(img.At(160, 30), kBand);
}

// A rate column that sorts by value, not by its text.
class RateItem : public CReportRecordItemText {
public:
    // The text shown is the decimal number, while the number itself is kept for sorting.
    explicit RateItem(int hz) : CReportRecordItemText(CString(std::to_string(hz))), m_hz(hz) {}
    // Returns a negative, zero or positive result as the control's sort expects, so 9 comes before
    // 20 and 100, where their texts would order as 100, 20, 9.
    int Compare(const CReportRecordItem* other) const override
    {
        // The cast is not checked, so each item in a column with a RateItem must be a RateItem
        // too.
        const int theirs = static_cast<const RateItem*>(other)->m_hz;
        return m_hz < theirs ? -1 : m_hz > theirs ? 1 : 0;
    }

private:
    int m_hz;
};

// At its best-fit width a column draws every cell's text whole: the cells look as they do with room
// to spare, the check box's cell too; a few pixels less and the longest text is cut.
TEST_F(ReportOnPage, AColumnAtItsBestFitWidthShowsItsLongestTextWhole)
{
    // The window has to hold the roomy column of 450 and the other one of 40 side by side without
    // scrolling.
    page.MoveWindow(0, 0, 800, 200);
    report.MoveWindow(0, 0, 800, 200);
    report.AddColumn(new CReportColumn(0, "Name", 60));
    report.AddColumn(new CReportColumn(1, "Used", 20));
    for (const char* name : {"SPI", "BMS and off-board charger communication protocol"}) {
        auto* r = report.AddRecord(new CReportRecord);
        r->AddItem(new CReportRecordItemText(name));
        CReportRecordItem* used = r->AddItem(new CReportRecordItemText("yes"));
        // The second column has text and a box in the same cell, so its best fit has to count the
        // room for both.
        used->HasCheckbox(TRUE);
        used->SetChecked(TRUE);
    }
    report.Populate();
    constexpr int kRoomy = 450, kOther = 40;
    // The text part of each cell of the column (its grid line left out) with the column `width` wide.
    const auto cells = [&](int column, int width, int shown) {
        // The column that is not measured keeps a fixed width, so the measured one starts at the
        // same x in each picture and the pixels can be compared one by one.
        report.GetColumn(0)->SetWidth(column == 0 ? width : kOther);
        report.GetColumn(1)->SetWidth(column == 1 ? width : kOther);
        report.Invalidate();
        const vyn::testkit::Image image = vyn::testkit::Render(report);
        std::vector<COLORREF> pixels;
        for (int row = 0; row < report.GetRowCount(); ++row) {
            const CRect cell = report.GetCellRect(row, column);
            // Stops one pixel above the bottom to leave out the grid line there.
            for (int y = cell.top; y < cell.bottom - 1; ++y)
                for (int x = cell.left; x < cell.left + shown; ++x)
                    pixels.push_back(image.At(x, y));
        }
        return pixels;
    };
    for (int column : {0, 1}) {
        SCOPED_TRACE(column);
        // Measured before the widths are changed by the pictures below.
        const int fit = report.GetBestFitWidth(column);
        ASSERT_GT(fit, 0);
        // Only the first fit - 1 pixels are compared, as the last one of the narrow column is its
        // grid line and the roomy column has none there.
        EXPECT_EQ(cells(column, fit, fit - 1), cells(column, kRoomy, fit - 1));
        // Four pixels narrower, the text must be cut. Here the comparison stops two pixels before
        // the column's edge, so it is the text that differs and not the grid line.
        EXPECT_NE(cells(column, fit - 4, fit - 6), cells(column, kRoomy, fit - 6));
    }
}

// The three rates give the ascending order I2C 9, CAN 20, SPI 100, which matches neither the order
// of adding nor that of the texts.
TEST_F(ReportOnPage, ItemComparisonsSortAndTheProgramStartsEditing)
{
    report.AddColumn(new CReportColumn(0, "Name", 100));
    report.AddColumn(new CReportColumn(1, "Rate", 80));
    for (const auto& [name, hz] : {std::pair{"SPI", 100}, std::pair{"I2C", 9}, std::pair{"CAN", 20}}) {
        auto* r = report.AddRecord(new CReportRecord);
        r->AddItem(new CReportRecordItemText(name));
        r->AddItem(new RateItem(hz));
    }
    report.Populate();
    // Reads the name at a row as sorted now, so it has to be called again after each sort.
    auto name = [&](int row) { return report.GetRecord(row)->GetItem(0)->GetCaption(); };

    report.SetFocusedRow(2);  // CAN
    report.SortBy(1, TRUE);
    EXPECT_EQ((std::vector<CString>{name(0), name(1), name(2)}), (std::vector<CString>{"I2C", "CAN", "SPI"}));
    // CAN was in row 2 when it got the focus and is in row 1 after the sort.
    EXPECT_EQ(report.GetFocusedRow(), 1);  // the focus stays with its record
    report.SortBy(1, FALSE);
    EXPECT_EQ(name(0), "SPI");

    // Editing started by the program; a re-sort before it ends keeps the text with its record.
    ASSERT_TRUE(report.EditItem(2, 0));  // I2C
    ASSERT_TRUE(report.IsEditing());
    // The new text is still only in the edit while the next line sorts the rows under it.
    report.GetInplaceEdit()->SetWindowText("I3C");
    report.SortBy(1, TRUE);
    report.CommitEdit();
    // The descending order had put I2C in row 2, and the ascending one moves it to row 0. The
    // commit must follow the record there and not write to whatever row 2 holds now.
    EXPECT_EQ(name(0), "I3C");
    EXPECT_EQ((std::vector<CString>{name(1), name(2)}), (std::vector<CString>{"CAN", "SPI"}));
    EXPECT_FALSE(report.EditItem(0, 5));  // no such column
    EXPECT_FALSE(report.IsEditing());

    // A right click focuses its row and asks the page for the context menu there.
    page.events.clear();
    vyn::testkit::SendMouse(report, WM_RBUTTONDOWN, report.GetCellRect(2, 1).CenterPoint(), MK_RBUTTON);
    EXPECT_EQ(report.GetFocusedRow(), 2);
    // The cast gives the pair the same type as the recorded events, without which the search would
    // not compile or compare alike.
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(static_cast<UINT>(NM_RCLICK), 2)),
              page.events.end());
}

// The bus page's table: a name, a bit count and 256 channel columns of 18 pixels.
struct WideTable : ::testing::Test {
    // The widths add up to 45 + 60 + 256 * 18 = 4713 pixels, far more than the 400 of the window.
    static constexpr int kChannels = 256, kChannelWidth = 18, kNameWidth = 45, kCountWidth = 60;
    Page page;
    CReportControl report;
    void SetUp() override
    {
        ASSERT_TRUE(page.CreateEx(0, nullptr, "page", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200), nullptr, 0));
        ASSERT_TRUE(report.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), &page, IDC_REPORT_CTRL));
        report.AddColumn(new CReportColumn(0, "Name", kNameWidth));
        report.AddColumn(new CReportColumn(1, "Bits", kCountWidth));
        for (int c = 0; c < kChannels; ++c) {
            // The captions repeat after 31, so columns have to be told apart by index: channel c
            // is column 2 + c.
            auto* column = report.AddColumn(new CReportColumn(2 + c, CString(std::to_string(c % 32)), kChannelWidth));
            // Fixed width, which the resizing test relies on.
            column->SetResizable(FALSE);
            column->SetAlignment(DT_CENTER);
        }
        for (const char* name : {"DATA", "ADDR", "CTRL"}) {
            auto* r = report.AddRecord(new CReportRecord);
            r->AddItem(new CReportRecordItemText(name));
            r->AddItem(new CReportRecordItemText("0"));
            for (int c = 0; c < kChannels; ++c)
                r->AddItem(new CReportRecordItem)->HasCheckbox(TRUE);
        }
        report.Populate();
    }
    // The full width of the content, from which the scroll range and the last position are worked
    // out. It holds only until a column is resized.
    int Total() const { return kNameWidth + kCountWidth + kChannels * kChannelWidth; }
};

TEST_F(WideTable, ManyColumnsScrollSidewaysAndClicksFindTheScrolledCell)
{
    CRect client;
    report.GetClientRect(&client);
    int minPos = 0, maxPos = 0;
    report.GetScrollRange(SB_HORZ, &minPos, &maxPos);
    // The range counts pixels from 0, so its end is 4713 - 1 = 4712.
    EXPECT_EQ(maxPos, Total() - 1);

    report.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0));
    // A page is the visible width, so the pixel that was just beyond the right edge is now at the
    // left one.
    EXPECT_EQ(report.GetScrollX(), client.Width());
    EXPECT_EQ(report.GetScrollPos(SB_HORZ), client.Width());
    // Kept to show that cell rectangles are given as scrolled: the same cell must have another one
    // after the next step.
    const CRect last = report.GetCellRect(0, 2 + kChannels - 1);
    report.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0));
    EXPECT_EQ(report.GetScrollX(), Total() - client.Width());  // the last column ends at the right edge
    EXPECT_EQ(report.GetCellRect(0, 2 + kChannels - 1).right, client.right);
    EXPECT_NE(last, report.GetCellRect(0, 2 + kChannels - 1));

    // A click lands on the column under the pointer as scrolled now.
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(client.right - kChannelWidth / 2, 40 + 3), MK_LBUTTON);
    // The last column ends at the window's right edge, so half a channel width inside it is the
    // middle of channel 255. With the plain header, a y of 43 falls in the second row.
    EXPECT_TRUE(report.GetRecord(1)->GetItem(2 + kChannels - 1)->IsChecked());
    // A thumb position of 10000 is beyond the content's 4713 pixels and has to be cut to the last
    // valid position.
    report.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10000));
    EXPECT_EQ(report.GetScrollX(), Total() - client.Width());  // never past the end
    report.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0));
    EXPECT_EQ(report.GetCellRect(0, 0).left, 0);
}

TEST_F(WideTable, FixedWidthColumnsRefuseResizingWhileOthersFollowTheDrag)
{
    // The right edge of the second column, 45 + 60 = 105. The y of 5 in the drags lies in the
    // header, where the edges can be taken hold of.
    const int countEdge = kNameWidth + kCountWidth;
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(countEdge, 5), MK_LBUTTON);
    vyn::testkit::SendMouse(report, WM_MOUSEMOVE, CPoint(countEdge + 30, 5), MK_LBUTTON);
    vyn::testkit::SendMouse(report, WM_LBUTTONUP, CPoint(countEdge + 30, 5));
    // The width follows the pointer's way of 30 pixels, from 60 to 90.
    EXPECT_EQ(report.GetColumn(1)->GetWidth(), kCountWidth + 30);
    // Read from the control after the first drag, as the wider column has pushed this edge 30
    // pixels to the right.
    const int channelEdge = report.GetCellRect(0, 2).right;
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(channelEdge, 5), MK_LBUTTON);
    vyn::testkit::SendMouse(report, WM_MOUSEMOVE, CPoint(channelEdge + 30, 5), MK_LBUTTON);
    vyn::testkit::SendMouse(report, WM_LBUTTONUP, CPoint(channelEdge + 30, 5));
    // The same press, move and release leave the width at 18.
    EXPECT_EQ(report.GetColumn(2)->GetWidth(), kChannelWidth);
}

TEST_F(WideTable, CentredCheckColumnsDrawTheirBoxInTheMiddle)
{
    report.GetRecord(0)->GetItem(2)->SetChecked(TRUE);
    const vyn::testkit::Image img = vyn::testkit::Render(report);
    const CRect cell = report.GetCellRect(0, 2);
    // The box's frame is grey 128 on both sides of the centre of the cell (less its grid line).
    const int middle = (cell.left + cell.right - 2) / 2;
    int leftFrame = -1, rightFrame = -1;
    const int y = cell.top + CReportControl::kRowHeight / 2;
    // Walks along the middle line of the row; the first and the last grey pixel met are the two
    // sides of the box's frame.
    for (int x = cell.left; x < cell.right; ++x) {
        if (img.At(x, y) != RGB(128, 128, 128)) continue;
        if (leftFrame < 0) leftFrame = x;
        rightFrame = x;
    }
    // Without any grey pixel both positions would still be -1 and the next check would mean
    // nothing.
    ASSERT_GE(leftFrame, 0);
    // One pixel of difference is allowed, since a box cannot sit exactly in the middle when the
    // room left over is odd.
    EXPECT_LE(std::abs((middle - leftFrame) - (rightFrame - middle)), 1);
}

TEST_F(ReportOnPage, MultipleSelectionByControlAndShiftAndARightClickKeepsIt)
{
    report.AddColumn(new CReportColumn(0, "Name", 100));
    // The names are made read-only, so a click only selects its row and does not open an edit over
    // it.
    for (const char* name : {"A", "B", "C", "D", "E"})
        report.AddRecord(new CReportRecord)->AddItem(new CReportRecordItemText(name))->SetEditable(FALSE);
    report.Populate();
    report.SetMultipleSelection(TRUE);
    // Copies the selected rows out for comparison. The expected lists are in ascending order,
    // whatever order the rows were clicked in.
    auto selected = [&] {
        std::vector<int> rows;
        for (int i = 0; i < report.GetSelectedRows()->GetCount(); ++i)
            rows.push_back(report.GetSelectedRows()->GetAt(i));
        return rows;
    };
    auto click = [&](int row, UINT keys) {
        // The modifier keys travel in the same flags as the button, which is how the control knows
        // a plain click from one with Shift or Control.
        vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, report.GetCellRect(row, 0).CenterPoint(), MK_LBUTTON | keys);
    };
    click(1, 0);
    EXPECT_EQ(selected(), std::vector<int>{1});
    click(3, MK_SHIFT);
    // Shift selects from the row clicked before, 1, up to the one clicked now.
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    click(2, MK_CONTROL);
    // Control takes a selected row out and leaves the others, even in the middle of the range.
    EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
    click(4, MK_CONTROL);
    EXPECT_EQ(selected(), (std::vector<int>{1, 3, 4}));
    // A Control click moves the focus to its row as well.
    EXPECT_EQ(report.GetFocusedRow(), 4);
    vyn::testkit::SendMouse(report, WM_RBUTTONDOWN, report.GetCellRect(3, 0).CenterPoint(), MK_RBUTTON);
    // Row 3 is part of the selection, so the right click leaves it whole and a context menu can
    // act on all of its rows.
    EXPECT_EQ(selected(), (std::vector<int>{1, 3, 4}));
    // Sorting keeps the selection with its records.
    report.SortBy(0, FALSE);  // E D C B A
    // Five rows in reverse order move from i to 4 - i, so 1, 3 and 4 become 3, 1 and 0.
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 3}));
    click(2, 0);
    // A plain click drops the earlier selection.
    EXPECT_EQ(selected(), std::vector<int>{2});
}

TEST_F(ReportOnPage, KeysReachTheParentFirstAndArrowsMoveTheFocus)
{
    report.AddColumn(new CReportColumn(0, "Name", 100));
    for (const char* name : {"A", "B", "C"})
        report.AddRecord(new CReportRecord)->AddItem(new CReportRecordItemText(name));
    report.Populate();
    std::vector<UINT> keys;
    // The handler runs before the control acts on the key, and a result of 1 tells the control
    // that the page has dealt with it.
    page.MapNotify(NM_KEYDOWN, IDC_REPORT_CTRL, [&](NMHDR* header, LRESULT* result) {
        const UINT key = reinterpret_cast<NMKEY*>(header)->nVKey;
        keys.push_back(key);
        *result = key == VK_DELETE ? 1 : 0;  // the page deletes the row itself
    });
    report.SetFocusedRow(0);
    report.SetFocus();
    // From row 0 the focus goes to 1, then 2, stays at 2 as there is no row below, and goes back
    // up to 1. Delete does not move it.
    for (UINT key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_DELETE})
        vyn::testkit::SendKey(report, key);
    // The third Down is reported too, although it moves nothing.
    EXPECT_EQ(keys, (std::vector<UINT>{VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_DELETE}));
    EXPECT_EQ(report.GetFocusedRow(), 1);
}

TEST_F(ReportOnPage, HeaderClicksSortWithAMarkAndUnsortableColumnsStayPut)
{
    report.AddColumn(new CReportColumn(0, "Name", 100));
    // AddColumn returns the column, so it can be set up in the same statement.
    report.AddColumn(new CReportColumn(1, "Fixed", 100))->SetSortable(FALSE);
    for (const char* name : {"B", "C", "A"}) {
        auto* r = report.AddRecord(new CReportRecord);
        r->AddItem(new CReportRecordItemText(name));
        r->AddItem(new CReportRecordItemText(name));
    }
    report.Populate();
    // The name in the first row is enough to tell the orders apart: B as added, A ascending and C
    // descending.
    auto first = [&] { return report.GetRecord(0)->GetItem(0)->GetCaption(); };
    // Taken before the first sort, to show that the place of the mark is empty until then.
    const vyn::testkit::Image before = vyn::testkit::Render(report);
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(50, 10), MK_LBUTTON);
    EXPECT_EQ(first(), "A");
    EXPECT_TRUE(report.GetColumn(0)->IsSorted());
    EXPECT_TRUE(report.GetColumn(0)->IsSortedAscending());
    // The triangle shows at the caption's right end, in the header's dark colour.
    const CRect mark(100 - 14, 4, 100 - 2, 16);
    const COLORREF dark = report.GetPaintManager()->m_headerDark;
    // The caption is short and ends well before this area, so dark pixels found here later can
    // only be the triangle.
    EXPECT_EQ(before.Count(dark, mark), 0);
    EXPECT_GT(vyn::testkit::Render(report).Count(dark, mark), 6);
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(50, 10), MK_LBUTTON);
    // The second click on the same header turns the order round.
    EXPECT_EQ(first(), "C");
    EXPECT_FALSE(report.GetColumn(0)->IsSortedAscending());
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, CPoint(150, 10), MK_LBUTTON);
    // An x of 150 lies in the second column, which cannot be sorted, so the descending order of
    // the first one stays.
    EXPECT_EQ(first(), "C");
    EXPECT_FALSE(report.GetColumn(1)->IsSorted());
}

// A cell the program draws itself.
class StripeItem : public CReportRecordItem {
public:
    // TRUE tells the control that the cell has been drawn. The control passes the cell's
    // rectangle, and the fill covers all of it.
    BOOL DrawCell(CDC* dc, const CRect& cell, BOOL) override
    {
        dc->FillSolidRect(&cell, RGB(10, 200, 10));
        return TRUE;
    }
};

// The picker the owner gives the control: here a plain window that holds the chosen colour.
class FakePicker : public CWnd {
public:
    // Set by the factory below, changed by the test as a user's choice would be, and read when the
    // editing ends.
    COLORREF colour = 0;
};

TEST_F(ReportOnPage, CustomCellsColourCellsWithThePickerAndTheAddRow)
{
    report.AddColumn(new CReportColumn(0, "Name", 100));
    report.AddColumn(new CReportColumn(1, "Colour", 60));
    auto* type = report.AddRecord(new CReportRecord);
    type->AddItem(new StripeItem);
    // AddItem returns the base type, so the pointer is cast back to read the colour after the
    // commit.
    auto* colour = static_cast<CReportRecordItemColour*>(type->AddItem(new CReportRecordItemColour(RGB(0, 0, 255))));
    auto* add = report.AddRecord(new CReportRecord);
    // An item of this kind turns its row into one that asks for a new row instead of being edited.
    add->AddItem(new CReportRecordItemAddRow("New Type"));
    add->AddItem(new CReportRecordItem);
    report.Populate();

    const vyn::testkit::Image img = vyn::testkit::Render(report);
    const CRect stripe = report.GetCellRect(0, 0), swatch = report.GetCellRect(0, 1),
                newType = report.GetCellRect(1, 0);
    // Two pixels in from the corner is enough here, as the item fills its cell to the edges; the
    // swatch beside it leaves a border.
    EXPECT_EQ(img.At(stripe.left + 2, stripe.top + 2), RGB(10, 200, 10));
    EXPECT_EQ(img.At(swatch.CenterPoint().x, swatch.CenterPoint().y), RGB(0, 0, 255));
    EXPECT_NE(img.At(swatch.left + 2, swatch.CenterPoint().y), RGB(0, 0, 255));  // inset from the edges
    EXPECT_EQ(img.At(newType.left + 2, newType.top + 2), RGB(200, 200, 200));

    // Without a picker the colour cell cannot be edited; with one, editing ends with its colour.
    EXPECT_FALSE(report.EditItem(0, 1));
    CRect pickerRect;
    // The control is given two functions: one that makes the picker over a cell and one that reads
    // the colour from it when the editing ends.
    report.SetColourPicker(
        [&](CWnd* parent, const CRect& cell, COLORREF initial) {
            // The picker is owned by the pointer returned to the control, so it lives as long as
            // the control keeps it.
            auto picker = std::make_unique<FakePicker>();
            picker->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, cell, parent, 1007);
            // Starts with the cell's present colour, so ending without a choice would change
            // nothing.
            picker->colour = initial;
            pickerRect = cell;
            return std::unique_ptr<CWnd>(std::move(picker));
        },
        [](CWnd& picker) { return static_cast<FakePicker&>(picker).colour; });
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, swatch.CenterPoint(), MK_LBUTTON);
    ASSERT_TRUE(report.IsEditing());
    // The picker's rectangle is the cell less one pixel on each side.
    EXPECT_EQ(pickerRect, CRect(swatch.left + 1, swatch.top + 1, swatch.right - 1, swatch.bottom - 1));
    // A picker is reached in the same way as a text edit, through the in-place window.
    auto* picker = static_cast<FakePicker*>(report.GetInplaceEdit());
    EXPECT_EQ(picker->colour, RGB(0, 0, 255));
    picker->colour = RGB(255, 0, 0);
    // Cleared after the click that opened the picker, so that the list can then be compared as a
    // whole.
    page.events.clear();
    report.CommitEdit();
    EXPECT_EQ(colour->GetColour(), RGB(255, 0, 0));
    // Exactly one notification, with the row of the changed cell.
    EXPECT_EQ(page.events, (std::vector<std::pair<UINT, int>>{{NM_REPORT_VALUECHANGED, 0}}));

    // A click on the add row asks the page for a new row.
    page.events.clear();
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, newType.CenterPoint(), MK_LBUTTON);
    EXPECT_NE(std::find(page.events.begin(), page.events.end(), std::make_pair(NM_REPORT_ADDROW, 1)),
              page.events.end());
}

// The plug-in manager's list: 41 rows of a box, a name and a version in a window that shows nine.
struct LongList : ReportOnPage {
    // More rows than fit in the window, so the last top row is kRows less the visible ones: with
    // nine in sight, 41 - 9 = 32.
    static constexpr int kRows = 41;
    void SetUp() override
    {
        ReportOnPage::SetUp();
        // The box is in column 0 and the name in column 1, which the tests below address by
        // number.
        report.AddColumn(new CReportColumn(0, "Use", 40));
        report.AddColumn(new CReportColumn(1, "Name", 160));
        report.AddColumn(new CReportColumn(2, "Version", 60));
        for (int i = 0; i < kRows; ++i) {
            auto* r = report.AddRecord(new CReportRecord);
            r->AddItem(new CReportRecordItem)->HasCheckbox(TRUE);
            r->AddItem(new CReportRecordItemText(CString("Plug ") + std::to_string(i).c_str()));
            r->AddItem(new CReportRecordItemText("1.0"));
        }
        report.Populate();
    }
    // Asked from the control each time, so the expected positions follow the row height and the
    // header height.
    int Page() const { return report.GetVisibleRowCount(); }
    // The end of the range is left out: with top row 3 and nine rows, 3 to 11 are in sight.
    bool InSight(int row) const { return row >= report.GetTopRow() && row < report.GetTopRow() + Page(); }
    CString NameAt(CPoint point) const
    {
        // HitTest writes the row and the column it finds. A row still below 0 means no row was
        // hit, and the name is then empty.
        int row = -1, column = -1;
        report.HitTest(point, row, column);
        return row >= 0 ? report.GetRecord(row)->GetItem(1)->GetCaption() : CString();
    }
};

TEST_F(LongList, TheBarTheWheelAndTheKeysScrollTheRowsUnderTheHeader)
{
    CRect client;
    report.GetClientRect(&client);
    // Whole rows only: the division drops a row that would be cut off at the bottom.
    ASSERT_EQ(Page(), (client.Height() - report.GetPaintManager()->m_headerHeight) / CReportControl::kRowHeight);
    int minPos = 0, maxPos = 0;
    report.GetScrollRange(SB_VERT, &minPos, &maxPos);
    // The bar counts in rows, from 0 to 40, unlike the horizontal one, which counts in pixels.
    EXPECT_EQ(maxPos, kRows - 1);
    SCROLLINFO bar;
    report.GetScrollInfo(SB_VERT, &bar, SIF_PAGE);
    EXPECT_EQ(static_cast<int>(bar.nPage), Page());
    const CPoint firstRow(60, report.GetPaintManager()->m_headerHeight + 3);

    struct Step {
        const char* what;
        std::function<void()> act;
        int top;
    };
    const int bottom = kRows - Page();
    // Each step starts from where the one before ended, so their order matters. One notch of 120
    // moves three rows, and two halves of 60 add up to one; with nine rows in sight, the page step
    // goes from 6 to 15.
    const Step steps[] = {
        {"a notch of the wheel down", [&] { vyn::testkit::SendWheel(report, CPoint(60, 60), -120); }, 3},
        {"half a notch: nothing yet", [&] { vyn::testkit::SendWheel(report, CPoint(60, 60), -60); }, 3},
        {"the other half", [&] { vyn::testkit::SendWheel(report, CPoint(60, 60), -60); }, 6},
        {"the bar's page down", [&] { report.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0)); }, 6 + Page()},
        {"the thumb past the end", [&] { report.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 500)); }, bottom},
        {"the wheel up past the top", [&] { vyn::testkit::SendWheel(report, CPoint(60, 60), 120 * 20); }, 0},
        {"the bar's bottom", [&] { report.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0)); }, bottom},
    };
    // After each step the top row, the bar, the hit test and the cell rectangles must agree on the
    // same position.
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(report.GetTopRow(), step.top) << step.what;
        EXPECT_EQ(report.GetScrollPos(SB_VERT), step.top) << step.what;
        // Clicks and cells follow the rows as scrolled.
        EXPECT_EQ(NameAt(firstRow), CString("Plug ") + std::to_string(step.top).c_str()) << step.what;
        // The top row begins right below the header, with no part of a row hidden under it.
        EXPECT_EQ(report.GetCellRect(step.top, 1).top, report.GetPaintManager()->m_headerHeight) << step.what;
    }
    EXPECT_LE(report.GetCellRect(kRows - 1, 0).bottom, client.bottom);  // the last row shows whole

    // The focused row moved by keys always shows.
    report.SetFocusedRow(0);
    // Giving the focus to row 0 from the bottom of the list also scrolls back to it.
    EXPECT_EQ(report.GetTopRow(), 0);
    report.SetFocus();
    // Each line goes on from the row before it. With nine rows in sight the focus goes to 12, then
    // 21, 40, 22, 19 and back to 0.
    for (const auto& [key, presses, focused] :
         {std::tuple{VK_DOWN, 12, 12}, std::tuple{VK_NEXT, 1, 12 + Page()}, std::tuple{VK_END, 1, kRows - 1},
          std::tuple{VK_PRIOR, 2, kRows - 1 - 2 * Page()}, std::tuple{VK_UP, 3, kRows - 4 - 2 * Page()},
          std::tuple{VK_HOME, 1, 0}}) {
        for (int i = 0; i < presses; ++i)
            vyn::testkit::SendKey(report, key);
        EXPECT_EQ(report.GetFocusedRow(), focused) << key;
        // Checked after the last press of each key, whichever direction the rows had to scroll.
        EXPECT_TRUE(InSight(focused)) << key << " left row " << focused << " out of sight";
    }
}

TEST_F(LongList, OnlyTheRowsInSightAreDrawnAndFewerRowsScrollBack)
{
    // Only this row has a tick, so black pixels in its box cell cannot come from another row.
    report.GetRecord(kRows - 1)->GetItem(0)->SetChecked(TRUE);
    report.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0));
    // Read after scrolling, so it is the place in the window and not the place in the whole list.
    const CRect box = report.GetCellRect(kRows - 1, 0);
    const vyn::testkit::Image img = vyn::testkit::Render(report);
    // The last row's tick is drawn where the row shows now.
    EXPECT_GT(img.Count(RGB(0, 0, 0), box), 4);

    // Emptied down to three rows, everything fits: back at the top, without the bar.
    while (report.GetRowCount() > 3)
        report.RemoveRecord(report.GetRowCount() - 1);
    // The list was scrolled to the bottom; with three rows left that position no longer exists and
    // has to be corrected to 0.
    EXPECT_EQ(report.GetTopRow(), 0);
    EXPECT_EQ(report.GetCellRect(0, 0).top, report.GetPaintManager()->m_headerHeight);
    CRect client;
    report.GetClientRect(&client);
    // Equal to the full width the window was created with.
    EXPECT_EQ(client.Width(), 300);  // no vertical bar takes room
}

TEST_F(LongList, ACellOfAListThatOnlyShowsCannotBeEditedAndItsBoxesStillAnswer)
{
    // Switches off editing for the whole control, while the items themselves stay as they were.
    report.AllowEdit(FALSE);
    const CRect name = report.GetCellRect(2, 1);
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, name.CenterPoint(), MK_LBUTTON);
    EXPECT_FALSE(report.IsEditing());
    // The click still counts as a click on the row and moves the focus there.
    EXPECT_EQ(report.GetFocusedRow(), 2);
    // The program's own request is refused in the same way as the click.
    EXPECT_FALSE(report.EditItem(2, 1));
    vyn::testkit::SendMouse(report, WM_LBUTTONDOWN, report.GetCellRect(2, 0).CenterPoint(), MK_LBUTTON);
    // A check box answers the click directly and opens no edit, so switching off editing does not
    // stop it.
    EXPECT_TRUE(report.GetRecord(2)->GetItem(0)->IsChecked());
}

// Enter keeps the edited text and Escape drops it; neither goes on to the window around the list
// (a dialog would take them for its OK and Cancel).
TEST_F(LongList, EnterAndEscapeEndTheEditingAndGoNoFurther)
{
    for (const auto& [key, kept] : {std::pair{VK_RETURN, true}, std::pair{VK_ESCAPE, false}}) {
        SCOPED_TRACE(key);
        // The list of keys belongs to the page and lasts through both rounds.
        page.keysSeen.clear();
        const CString before = report.GetRecord(4)->GetItem(1)->GetCaption();
        ASSERT_TRUE(report.EditItem(4, 1));
        CWnd* edit = report.GetInplaceEdit();
        edit->SetWindowText("SPI");
        // Sent to the edit and not to the report, since the edit is the window that has the
        // keyboard while a cell is edited.
        vyn::testkit::SendKey(*edit, key);
        EXPECT_FALSE(report.IsEditing());
        EXPECT_EQ(report.GetRecord(4)->GetItem(1)->GetCaption(), kept ? CString("SPI") : before);
        // The page records keys in its pre-translation, so an empty list shows that the key was
        // used up before it got there.
        EXPECT_TRUE(page.keysSeen.empty());
    }
}

}  // namespace
