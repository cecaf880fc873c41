#include <gtest/gtest.h>

#include <cstring>

#include "setup/BusPageModel.h"

namespace {

PodInfo Pod(const char* name, int first, int last)
{
    PodInfo pod{};
    std::strcpy(pod.Name, name);
    pod.FirstChannel = first;
    pod.LastChannel = last;
    pod.Enabled = 1;
    return pod;
}

ChannelMask ChannelsFrom(int first, int last)
{
    ChannelMask mask;
    for (int channel = first; channel <= last; ++channel)
        mask.set(static_cast<size_t>(channel));
    return mask;
}

BusDef Bus(const char* name, ChannelMask mask) { return BusDef{.Mask = mask, .Name = name, .Flag = 1}; }

// Two pods of eight channels, 16 channels in all.
CBusPageModel TwoPods()
{
    CBusPageModel page;
    page.SetChannels(16, ChannelsFrom(0, 15), {Pod("PODA", 0, 7), Pod("PODB", 8, 15)});
    return page;
}

TEST(BusPageModel, ColumnsRunFromTheLastGroupsHighestChannelDown)
{
    CBusPageModel page = TwoPods();
    ASSERT_EQ(page.GetColumnCount(), 2 + 16);
    EXPECT_EQ(page.ChannelOfColumn(kBusNameColumn), -1);
    EXPECT_EQ(page.ChannelOfColumn(kBitCountColumn), -1);
    EXPECT_EQ(page.ChannelOfColumn(2), 15);
    EXPECT_STREQ(page.ColumnCaption(2), "7");
    EXPECT_EQ(page.ChannelOfColumn(10), 7);
    EXPECT_STREQ(page.ColumnCaption(10), "7");
    EXPECT_EQ(page.ChannelOfColumn(17), 0);
    EXPECT_EQ(page.ChannelOfColumn(18), -1);
}

TEST(BusPageModel, OnlyPresentGroupsGetColumns)
{
    // The status reports only the first group present: its channels alone, highest first.
    CBusPageModel page;
    page.SetChannels(16, ChannelsFrom(0, 7), {Pod("PODA", 0, 7)});
    EXPECT_EQ(page.GetColumnCount(), 2 + 8);
    page.LoadWorkingList({Bus("D", ChannelsFrom(0, 1))});
    page.Click(0, 2);
    EXPECT_TRUE(page.Row(0).channels.test(7));
    EXPECT_STREQ(page.BitCountText(0), "3");

    // No group reported: every channel of the device, numbered as they are.
    CBusPageModel plain;
    plain.SetChannels(4, ChannelsFrom(0, 255), {});
    EXPECT_EQ(plain.GetColumnCount(), 2 + 4);
    EXPECT_EQ(plain.ChannelOfColumn(2), 3);
    EXPECT_STREQ(plain.ColumnCaption(5), "0");
}

TEST(BusPageModel, RightClickSetsTheRestOfTheRowToTheOppositeState)
{
    CBusPageModel page = TwoPods();
    page.LoadWorkingList({Bus("D", ChannelsFrom(0, 3))});
    page.RightClickChannels(0, 14);  // channel 3, checked: it and channels 2 to 0 are cleared
    EXPECT_EQ(page.Row(0).channels, ChannelMask{});
    page.RightClickChannels(0, 10);  // channel 7, clear: channels 7 to 0 are set
    EXPECT_EQ(page.Row(0).channels, ChannelsFrom(0, 7));
    EXPECT_STREQ(page.BitCountText(0), "8");
    EXPECT_TRUE(page.IsChanged());
}

TEST(BusPageModel, InsertTakesTheSmallestFreeNumber)
{
    CBusPageModel page = TwoPods();
    page.LoadWorkingList({Bus("MyBus0", ChannelsFrom(0, 0)), Bus("MyBus2", ChannelsFrom(1, 1))});
    EXPECT_FALSE(page.IsChanged());
    EXPECT_EQ(page.InsertRow(), 2);
    EXPECT_STREQ(page.Row(2).name, "MyBus1");
    EXPECT_TRUE(page.Row(2).channels.none());
    page.InsertRow();
    EXPECT_STREQ(page.Row(3).name, "MyBus3");
    EXPECT_TRUE(page.IsChanged());
}

TEST(BusPageModel, DeleteFocusesTheRowBeforeTheLastRemovedAndMovesStopAtTheEnds)
{
    struct Case {
        std::vector<int> selected;
        int focus;
        int left;
    };
    const Case cases[] = {{{1, 3}, 1, 3}, {{0}, 0, 4}, {{4, 0}, 2, 3}, {{}, -1, 5}, {{0, 1, 2, 3, 4}, -1, 0}};
    for (const Case& c : cases) {
        CBusPageModel page = TwoPods();
        page.LoadWorkingList({Bus("A", {}), Bus("B", {}), Bus("C", {}), Bus("D", {}), Bus("E", {})});
        EXPECT_EQ(page.DeleteRows(c.selected), c.focus);
        EXPECT_EQ(page.GetRowCount(), c.left);
        EXPECT_EQ(page.IsChanged(), !c.selected.empty());
    }
    CBusPageModel page = TwoPods();
    page.LoadWorkingList({Bus("A", {}), Bus("B", {})});
    EXPECT_FALSE(page.MoveUp(0));
    EXPECT_FALSE(page.MoveDown(1));
    EXPECT_TRUE(page.MoveDown(0));
    EXPECT_STREQ(page.Row(0).name, "B");
    EXPECT_FALSE(page.IsChanged());  // moving rows does not count as a change
}

TEST(BusPageModel, ValidationRefusesAndNamesTheRow)
{
    struct Case {
        const char* name;
        std::vector<BusDef> buses;
        int row;
        BusPageMessage message;
    };
    const Case cases[] = {
        {"blank name", {Bus("A", ChannelsFrom(0, 0)), Bus("   ", ChannelsFrom(1, 1))}, 1, kBusNameEmpty},
        {"same name",
         {Bus("A", ChannelsFrom(0, 0)), Bus(" B", ChannelsFrom(1, 1)), Bus("B ", ChannelsFrom(2, 2))},
         1,
         kBusNameTwice},
        {"no channel", {Bus("A", ChannelsFrom(0, 0)), Bus("B", {})}, 1, kBusWithoutChannel},
        {"channel not shown", {Bus("A", ChannelsFrom(20, 20))}, 0, kBusWithoutChannel},
    };
    for (const Case& c : cases) {
        CBusPageModel page = TwoPods();
        page.LoadWorkingList(c.buses);
        const BusPageCheck check = page.Validate();
        EXPECT_FALSE(check.valid) << c.name;
        EXPECT_EQ(check.row, c.row) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
        EXPECT_EQ(page.WorkingList().size(), c.buses.size()) << c.name;  // the working list stays
    }
    EXPECT_STREQ(BusPageMessageText(kBusNameTwice), "至少有两条总线名称相同，所有总线名称必须唯一");
}

TEST(BusPageModel, ValidRowsBecomeTheWorkingList)
{
    CBusPageModel page = TwoPods();
    page.LoadWorkingList({});
    page.InsertRow();
    page.Rename(0, "  Data  ");
    page.Click(0, 2);   // channel 15
    page.Click(0, 17);  // channel 0
    ASSERT_TRUE(page.Validate().valid);
    ASSERT_EQ(page.WorkingList().size(), 1u);
    const BusDef& bus = page.WorkingList()[0];
    EXPECT_STREQ(bus.Name, "Data");
    EXPECT_EQ(bus.Mask, ChannelsFrom(0, 0) | ChannelsFrom(15, 15));
    EXPECT_EQ(bus.Flag, 1);
}

}  // namespace
