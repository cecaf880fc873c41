#include <gtest/gtest.h>

#include "trigger/TriggerBusList.h"
#include "trigger/TriggerRecords.h"
#include "trigger/TriggerScript.h"
#include "trigger/tests/TriggerTestSupport.h"

namespace {

using namespace bits;

TEST(TriggerRecords, ConditionAndBranchBitsRoundTrip)
{
    const TriggerCondition condition{.op1 = kOpGreaterEqual,
                                     .op2 = kOpLessEqual,
                                     .rangeAnd = true,
                                     .edge = true,
                                     .countOp = kOpLess,
                                     .countIsTimer = true,
                                     .countAnd = true,
                                     .secondIsPrevious = true};
    EXPECT_EQ(condition.Pack(),
              Op1(5) | Op2(6) | kRangeAnd | kEdge | CountOp(4) | kTimer | kCountAnd | kSecondIsPrevious);
    EXPECT_EQ(TriggerCondition::Unpack(condition.Pack()).Pack(), condition.Pack());
    const TriggerBranch branch{.timer = kTimerClear, .counter = kCounterDecrement, .target = kTargetStop};
    EXPECT_EQ(branch.Pack(), 0x3 | (0x2 << 2) | (0x2 << 4));
    EXPECT_EQ(TriggerBranch::Unpack(branch.Pack()).Pack(), branch.Pack());
}

// Two values are the change from one to the other; three or more a wait that sees the bus leave
// the first, then for each value after it a step that wants it at two samples at once (it goes on,
// anything else back to the wait) and, but for the last, one that stays on it.
TEST(TriggerRecords, QueueRecordsFollowTheValuesInARow)
{
    TestTable table = GarbageTable();
    const ChannelMask change[] = {Word0(5), Word0(6)};
    ASSERT_EQ(BuildQueueRecords(Word0(0x0F), change, table), 3);
    ExpectSteps(table, {
                           {0x0F, 5, 0, 0, Op1(2), 1, 0, 0, 0},
                           {0x0F, 6, 0, 0, Op1(2) | kEdge, 2, kCapture, 0, 0},
                           {0, 0, 0, 0, 0, 2, kCapture, 2, kCapture},
                       });
    table = GarbageTable();
    const ChannelMask values[] = {Word0(5), Word0(6), Word0(0x17)};  // the last is cut to the mask
    ASSERT_EQ(BuildQueueRecords(Word0(0x0F), values, table), 5);
    ExpectSteps(table, {
                           {0x0F, 5, 5, 0, Op1(7) | Op2(2) | kRangeAnd | kSecondIsPrevious, 1, 0, 0, 0},
                           {0x0F, 6, 6, 0, Op1(2) | Op2(2) | kRangeAnd | kSecondIsPrevious, 2, 0, 0, 0},
                           {0x0F, 6, 0, 0, Op1(2), 2, 0, 3, 0},
                           {0x0F, 7, 7, 0, Op1(2) | Op2(2) | kRangeAnd | kSecondIsPrevious, 4, kCapture, 0, 0},
                           {0, 0, 0, 0, 0, 4, kCapture, 4, kCapture},
                       });
    EXPECT_EQ(table[5].ThenStep, 0) << "nothing left behind past the program";
    EXPECT_EQ(table[5].Mask, ChannelMask{});
}

// A queue starts again inside itself where, after a part of it, the bus can break it with a value
// that goes on from a shorter part the bus has just shown and is not the queue's next value.
TEST(TriggerRecords, QueueThatStartsAgainInsideItselfIsFoundFromItsRecords)
{
    const struct {
        std::vector<DWORD> values;
        bool startsInside;
    } cases[] = {
        {{1, 2, 1, 3}, true},                          // after 1, 2, 1 a 2 goes on from "1"
        {{5, 6, 5, 6, 7}, true},                       // after 5, 6, 5, 6 a 5 goes on from "5, 6"
        {{1, 2, 3}, false},       {{1, 2, 1}, false},  // the first value again: the wait takes it
        {{1, 2, 1, 2}, false},                         // after 1, 2, 1 the 2 that goes on from "1" is the next value
        {{0, 1, 0, 1, 0}, false}, {{3, 3, 4}, false},
    };
    for (const auto& c : cases) {
        std::vector<ChannelMask> values;
        for (DWORD v : c.values)
            values.push_back(Word0(v));
        TestTable table = GarbageTable();
        const int count = BuildQueueRecords(Word0(0x0F), values, table);
        EXPECT_EQ(QueueValuesOf(table.data(), count), values) << c.values.size();
        EXPECT_EQ(QueueStartsAgainInside(QueueValuesOf(table.data(), count)), c.startsInside) << c.values[2];
    }
    TestTable table = GarbageTable();
    const ChannelMask two[] = {Word0(1), Word0(3)};
    EXPECT_TRUE(QueueValuesOf(table.data(), BuildQueueRecords(Word0(0x0F), two, table)).empty())
        << "two values are an edge, followed wherever it is taken";
}

TEST(TriggerRecords, QueueRecordsRefuseNoValuesAndMoreThanTheTableHolds)
{
    for (size_t count : {size_t{0}, size_t{kMaxQueueValues + 1}}) {
        TestTable table = GarbageTable();
        const TestTable before = table;
        const std::vector<ChannelMask> values(count, Word0(1));
        EXPECT_EQ(BuildQueueRecords(Word0(1), values, table), 0) << count;
        EXPECT_EQ(std::memcmp(table.data(), before.data(), sizeof(TriggerStep) * table.size()), 0) << count;
    }
    TestTable table{};
    const std::vector<ChannelMask> values(kMaxQueueValues, Word0(1));
    EXPECT_EQ(BuildQueueRecords(Word0(1), values, table), kTriggerTableSize - 1);
    EXPECT_EQ(table[kTriggerTableSize - 2].ThenStep, kTriggerTableSize - 2);
}

TEST(TriggerRecords, QueueCommandListsTheMaskedValues)
{
    const DWORD values[] = {5, 6, 7};
    EXPECT_STREQ(FormatQueueCommand(15, values).GetString(), "//QUEUE/MASK(15);DATA(5 6 7 )\n");
    const DWORD wide[] = {0x1F, 0xFFFFFFFFu};
    EXPECT_STREQ(FormatQueueCommand(0xF0, wide).GetString(), "//QUEUE/MASK(240);DATA(16 240 )\n");
    EXPECT_STREQ(FormatQueueCommand(0xFFFFFFFFu, wide).GetString(), "//QUEUE/MASK(4294967295);DATA(31 4294967295 )\n");
}

TEST(TriggerRecords, TriggerTextKeepsToItsBuffer)
{
    std::array<char, kTriggerTextSize> buffer{};
    buffer[0] = 'x';
    EXPECT_TRUE(StoreTriggerText(CString('a', kTriggerTextSize - 1), buffer));
    EXPECT_EQ(buffer[kTriggerTextSize - 2], 'a');
    EXPECT_EQ(buffer[kTriggerTextSize - 1], '\0');
    EXPECT_TRUE(StoreTriggerText("step", buffer));
    EXPECT_STREQ(buffer.data(), "step");
    EXPECT_FALSE(StoreTriggerText(CString('b', kTriggerTextSize), buffer));
    EXPECT_STREQ(buffer.data(), "step");
}

TEST(TriggerBusList, NamesResolveToBusesOrSingleChannels)
{
    const FakeBusList buses{
        {"D", Channels({4, 5, 6, 7})}, {"C", Channels({0})}, {"X[1]", Channels({9})}, {"H", Channels({3, 40})}};
    struct Case {
        const char* name;
        BOOL ok;
        ChannelMask mask;
    };
    const Case cases[] = {
        {"D", TRUE, Channels({4, 5, 6, 7})},
        {"C", TRUE, Channels({0})},
        {"D[0]", TRUE, Channels({4})},
        {"D[2]", TRUE, Channels({6})},
        {"D[3]", TRUE, Channels({7})},
        {"H[1]", TRUE, Channels({40})},
        {"X[1]", TRUE, Channels({9})},  // a bus whose own name has brackets
        {"D[4]", FALSE, {}},            // the bus has four channels
        {"D[]", FALSE, {}},
        {"D[x]", FALSE, {}},
        {"D[1]z", FALSE, {}},
        {"D[-1]", FALSE, {}},
        {"D[999999999999]", FALSE, {}},
        {"d", FALSE, {}},
        {"Q", FALSE, {}},
        {"Q[0]", FALSE, {}},
        {"", FALSE, {}},
    };
    for (const Case& c : cases) {
        ChannelMask mask = Word0(0xDEAD);
        EXPECT_EQ(ResolveBusMask(buses, c.name, mask), c.ok) << c.name;
        EXPECT_EQ(mask, c.ok ? c.mask : Word0(0xDEAD)) << c.name;
    }
    ChannelMask mask;
    EXPECT_FALSE(ResolveBusMask(FakeBusList{}, "D", mask));
}

TEST(TriggerBusList, ABusArrayServesAsTheList)
{
    BusArray array(2);
    array[0].Name = "D";
    array[0].Mask = Channels({4, 5, 6, 7});
    array[1].Mask = Channels({9});  // keeps the default name "MyBus"
    const CBusArrayBusList buses(array);
    ChannelMask mask;
    ASSERT_TRUE(ResolveBusMask(buses, "MyBus", mask));
    EXPECT_EQ(mask, Channels({9}));
    ASSERT_TRUE(ResolveBusMask(buses, "D[1]", mask));
    EXPECT_EQ(mask, Channels({5}));
}

TEST(TriggerBusList, ValuesAreDepositedOntoTheBusChannels)
{
    EXPECT_EQ(DepositBusValue(5, Channels({4, 5, 6, 7})), Channels({4, 6}));
    EXPECT_EQ(DepositBusValue(3, Channels({3, 40})), Channels({3, 40}));
    EXPECT_EQ(DepositBusValue(0xFF, Channels({1})), Channels({1}));
}

}  // namespace
