// The report rows and the pod bands of the bus page's header.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "reportrows/ReportRows.h"

namespace {

// Flattens a row to text so a whole record compares in one step: a check item becomes "x" or "-",
// another item its caption.
std::vector<CString> Captions(const CReportRecord& record)
{
    std::vector<CString> items;
    for (int i = 0; i < record.GetItemCount(); ++i) {
        const CReportRecordItem* item = record.GetItem(i);
        items.push_back(item->GetHasCheckbox() ? CString(item->IsChecked() ? "x" : "-") : item->GetCaption());
    }
    return items;
}

TEST(ReportRows, BusRecordHasACheckBoxPerUsableChannelFromTheHighest)
{
    ChannelMask bus, usable;
    bus.set(3).set(5);
    // Makes channels 0 to 7 usable, so the boxes run from channel 7 to 0 and the third and fifth
    // are channels 5 and 3.
    usable.Words[0] = 0xFF;
    EXPECT_EQ(Captions(CBusRecord("ADDR", bus, 8, usable)),
              (std::vector<CString>{"ADDR", "2", "-", "-", "x", "-", "x", "-", "-", "-"}));
    usable.reset(6);  // an unusable channel has no item
    EXPECT_EQ(Captions(CBusRecord("ADDR", bus, 8, usable)),
              (std::vector<CString>{"ADDR", "2", "-", "x", "-", "x", "-", "-", "-"}));
    EXPECT_EQ(Captions(CPlugRecord(TRUE, "SPI", "3.50")), (std::vector<CString>{"x", "SPI", "3.50"}));
}

TEST(ReportRows, SortingByAChannelPutsBusesWithoutItFirst)
{
    // Only the sign matters to a sort, so the first two checks leave the size of the result open.
    CCheckItem on(TRUE), off(FALSE);
    EXPECT_LT(off.Compare(&on), 0);
    EXPECT_GT(on.Compare(&off), 0);
    EXPECT_EQ(on.Compare(&on), 0);
}

PodInfo Pod(const char* name, COLORREF colour, int first, int last)
{
    // Zeroing the struct and copying at most size - 1 characters keeps the name terminated.
    PodInfo pod{};
    std::strncpy(pod.Name, name, sizeof pod.Name - 1);
    pod.Color = colour;
    pod.FirstChannel = first;
    pod.LastChannel = last;
    return pod;
}

TEST(ReportRows, PodBandsStandOverTheirChannelColumns)
{
    const std::vector<PodInfo> pods = {Pod("A", 0x0000FF, 0, 15), Pod("B", 0x00FF00, 16, 31)};
    constexpr int kWidth = 20;
    // Lays the channel columns side by side from x = 100, as the header would: column 17 spans 400
    // to 420.
    auto band = [&](int column) {
        const int left = 100 + (column - 2) * kWidth;
        return PodBandOfColumn(column, left, left + kWidth, kWidth, pods);
    };
    // B over the first 16 channel columns (channels 31..16), drawn from its first or its last column.
    ASSERT_TRUE(band(2));
    EXPECT_EQ(band(2)->pod, 1);
    EXPECT_EQ(band(2)->left, 100);
    EXPECT_EQ(band(2)->right, 100 + 16 * kWidth);
    ASSERT_TRUE(band(17));
    EXPECT_EQ(band(17)->pod, 1);
    // Reached from the right edge: 420 - 16 * 20 = 100, the same left edge as from column 2.
    EXPECT_EQ(band(17)->left, 100);
    // A over the next 16.
    ASSERT_TRUE(band(18));
    EXPECT_EQ(band(18)->pod, 0);
    EXPECT_EQ(band(18)->right, 100 + 32 * kWidth);
    // Column 5 is channel 28, inside pod B, so it draws nothing; column 1 is the count and lies
    // before the channels.
    EXPECT_FALSE(band(5));
    EXPECT_FALSE(band(1));
}

TEST(ReportRows, TheHeaderPaintsBandsInThePodColours)
{
    const std::vector<PodInfo> pods = {Pod("A", 0x0000FF, 0, 15), Pod("B", 0x00FF00, 16, 31)};
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "bus page", WS_POPUP, CRect(0, 0, 800, 120), nullptr, 0));
    CReportControl report;
    ASSERT_TRUE(report.Create(WS_VISIBLE, CRect(0, 0, 800, 120), &parent, 1037));
    auto* manager = new CBusHeaderPaintManager;
    // The manager keeps only the pointer, so pods has to outlive the rendering below.
    manager->SetPods(&pods);
    report.SetPaintManager(manager);
    report.AddColumn(new CReportColumn(0, "Name", 60));
    report.AddColumn(new CReportColumn(1, "#", 20));
    // Adds the columns from channel 31 down, the order PodBandOfColumn assumes: channel 31 gets
    // index 2 and channel 0 index 33.
    for (int c = 31; c >= 0; --c) {
        CString caption;
        caption.Format("%d", c);
        report.AddColumn(new CReportColumn(2 + 31 - c, caption, 20));
    }
    report.Populate();
    const vyn::testkit::Image image = vyn::testkit::Render(report);
    const int left = report.GetCellRect(0, 2).left;
    // Five columns of 20 pixels past channel 31, plus 10, is the middle of channel 26's column.
    // Row 8 is in the upper half of the 40-pixel header, and the point lies left of the centred
    // pod name, so it shows plain band colour.
    EXPECT_EQ(image.At(left + 5 * 20 + 10, 8), 0x00FF00u);   // over channel 26: pod B
    EXPECT_EQ(image.At(left + 20 * 20 + 10, 8), 0x0000FFu);  // over channel 11: pod A
    EXPECT_EQ(image.At(30, 8), manager->m_headerColour);     // the name column has no band
}

}  // namespace
