/*
 * Checks two commands without the program around them: the trigger built from a mask and a list of
 * values, and the saving of a copy. The trigger test starts from a table filled with junk, so
 * records left over from an earlier trigger would show. The save test puts a fake document behind
 * the target interface; the fake logs each call that asks or writes, so both the choice of steps
 * and their order can be compared.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "commands/QuickTrigger.h"
#include "commands/SaveCopy.h"

namespace {

ChannelMask Word0(DWORD word)
{
    ChannelMask mask;
    mask.Words[0] = word;
    return mask;
}

// The comparison is over raw bytes, padding included, so a record passes only when its whole
// storage was cleared. The static zero step has zeroed padding to compare with.
bool IsZero(const TriggerStep& step)
{
    static const TriggerStep kZero{};
    return std::memcmp(&step, &kZero, sizeof step) == 0;
}

}  // namespace

TEST(QuickTrigger, TextAndRecordsReplaceAnEarlierLongerTrigger)
{
    std::array<TriggerStep, kTriggerTableSize> table;
    std::memset(static_cast<void*>(table.data()), 0xA5, sizeof table);  // an earlier trigger's records everywhere
    const std::vector<ChannelMask> values = {Word0(0x1F), Word0(0x02), Word0(0xFFFFFFFF)};
    const QuickTriggerResult result = BuildQuickTrigger(Word0(0x0F), values, table);
    EXPECT_EQ(result.triggerCount, 5);  // two records a value but the first: 2n - 1
    // The text shows each value cut to the mask: 0x1F & 0x0F = 15, 2 stays 2, and 0xFFFFFFFF &
    // 0x0F = 15.
    EXPECT_STREQ(result.triggerText, "//QUEUE/MASK(15);DATA(15 2 15 )\n");
    for (size_t i = static_cast<size_t>(result.triggerCount); i < table.size(); ++i)
        EXPECT_TRUE(IsZero(table[i])) << i;

    // No values must still clear the table, including the five records the first build just wrote.
    const QuickTriggerResult none = BuildQuickTrigger(Word0(0x0F), {}, table);
    EXPECT_EQ(none.triggerCount, 0);
    EXPECT_TRUE(none.triggerText.IsEmpty());
    for (const TriggerStep& step : table)
        EXPECT_TRUE(IsZero(step));
}

namespace {

struct FakeDocument : ISaveCopyTarget {
    CString path;
    CString answer;  // empty: the user cancels
    std::vector<std::string> calls;

    CString FilePath() const override { return path; }
    bool SaveOrdinary() override
    {
        calls.push_back("save");
        return true;
    }
    bool AskCopyName(CString* copy) override
    {
        // Logged before the answer is looked at, so a cancelled question still appears in the
        // calls.
        calls.push_back("ask");
        *copy = answer;
        return !answer.IsEmpty();
    }
    bool WriteCopy(const CString& copy) override
    {
        calls.push_back("copy " + copy.str());
        return true;
    }
};

}  // namespace

TEST(SaveCopy, LeavesTheUsersFileAsItIs)
{
    const struct {
        const char *path, *answer;
        std::vector<std::string> calls;
        bool result;
    } cases[] = {
        {"", "", {"save"}, true},  // no file yet: the ordinary save asks for its name
        {"/d/a.wvx", "/d/b.wvx", {"ask", "copy /d/b.wvx"}, true},
        {"/d/a.wvx", "", {"ask"}, false},
        {"/d/a.wvx", "/d/a.wvx", {"ask", "save"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" -> ") + c.answer);
        FakeDocument document;
        document.path = c.path;
        document.answer = c.answer;
        EXPECT_EQ(SaveCopy(document), c.result);
        EXPECT_EQ(document.calls, c.calls);
    }
}
