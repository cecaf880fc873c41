// The fixed records' sizes and offsets are checked where they are declared; these tests cover the
// helpers that read device-filled records.
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceRecords.h"
#include "ILogicDevice.h"
#include "RecordText.h"

namespace {

DeviceInfo InfoWithPods(int podCount, int lastChannelOfLastPod)
{
    DeviceInfo info{};
    info.PodCount = podCount;
    if (podCount >= 1 && podCount <= kMaxPods) info.Pods[podCount - 1].LastChannel = lastChannelOfLastPod;
    return info;
}

}  // namespace

TEST(DeviceRecords, ChannelCountComesFromTheLastPod)
{
    struct Case {
        int podCount;
        int lastChannel;
        int channels;
        int groups;
    };
    const Case cases[] = {
        {1, 15, 16, 1}, {2, 31, 32, 1}, {4, 63, 64, 2}, {8, 255, 256, 8}, {0, 31, 0, 0},
        {9, 31, 0, 0},  {-1, 31, 0, 0}, {2, 256, 0, 0}, {2, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const DeviceInfo info = InfoWithPods(c.podCount, c.lastChannel);
        EXPECT_EQ(DeviceChannelCount(info), c.channels) << c.podCount << " pods, last " << c.lastChannel;
        EXPECT_EQ(ChannelGroupCount(DeviceChannelCount(info)), c.groups);
    }
    EXPECT_EQ(ChannelGroupCount(33), 2);
    EXPECT_EQ(ChannelGroupCount(1000), kMaxChannelGroups);
}

TEST(RecordText, CopyTruncatesWholeCharactersAndZeroFills)
{
    char field[8];
    std::memset(field, 'x', sizeof field);
    CopyRecordText(field, "abc");
    EXPECT_STREQ(field, "abc");
    EXPECT_EQ(field[7], '\0');

    CopyRecordText(field, "abcdefghij");
    EXPECT_STREQ(field, "abcdefg");

    // "abcde" + a three-byte character does not fit 7 bytes: the whole character goes.
    CopyRecordText(field, "abcde\xE6\x80\xBB");
    EXPECT_STREQ(field, "abcde");

    CopyRecordText(field, nullptr);
    EXPECT_STREQ(field, "");
}

TEST(RecordText, ReadingStopsAtTheFieldEndWithoutTerminator)
{
    DeviceBus bus{};
    std::memset(bus.Name, 'A', sizeof bus.Name);
    EXPECT_EQ(RecordText(bus.Name).GetLength(), kRecordNameSize);
    CopyRecordText(bus.Name, "CLK");
    EXPECT_EQ(RecordText(bus.Name), "CLK");
}
