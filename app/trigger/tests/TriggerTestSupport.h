#pragma once
// What the trigger tests share: a bus list, channel masks from channel numbers, and records
// written as one line of expected fields.
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TriggerStep.h"
#include "trigger/TriggerBusList.h"

class FakeBusList : public ITriggerBusList {
public:
    FakeBusList(std::initializer_list<std::pair<const char*, ChannelMask>> buses)
    {
        for (const auto& [name, mask] : buses)
            m_buses.emplace_back(name, mask);
    }
    int GetBusCount() const override { return static_cast<int>(m_buses.size()); }
    CString GetBusName(int index) const override { return m_buses.at(static_cast<size_t>(index)).first; }
    ChannelMask GetBusMask(int index) const override { return m_buses.at(static_cast<size_t>(index)).second; }

private:
    std::vector<std::pair<CString, ChannelMask>> m_buses;
};

inline ChannelMask Channels(std::initializer_list<int> channels) { return ChannelMask::Of(channels); }
inline ChannelMask Word0(DWORD word) { return ChannelMask::FromLowWord(word); }

using TestTable = std::array<TriggerStep, kTriggerTableSize>;

// Condition and action bits as the records hold them.
namespace bits {
constexpr WORD Op1(WORD op) { return op; }
constexpr WORD Op2(WORD op) { return static_cast<WORD>(op << 3); }
constexpr WORD kRangeAnd = 0x40;
constexpr WORD kEdge = 0x80;
constexpr WORD CountOp(WORD op) { return static_cast<WORD>(op << 8); }
constexpr WORD kTimer = 0x800;
constexpr WORD kCountAnd = 0x1000;
constexpr WORD kSecondIsPrevious = 0x2000;
constexpr BYTE kStartsTimer = 1, kStopsTimer = 2, kClearsTimer = 3;
constexpr BYTE kCountsUp = 1 << 2, kClearsCounter = 3 << 2;
constexpr BYTE kCapture = 1 << 4;
}  // namespace bits

// One record with its channel masks inside channels 0 to 31.
struct ExpectedStep {
    DWORD mask, value, value2, count;
    WORD condition;
    int thenStep;
    BYTE thenAction;
    int elseStep;
    BYTE elseAction;
};

inline void ExpectSteps(const TestTable& table, const std::vector<ExpectedStep>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i);
        const TriggerStep& step = table[i];
        const ExpectedStep& e = expected[i];
        EXPECT_EQ(step.Mask, Word0(e.mask));
        EXPECT_EQ(step.Value, Word0(e.value));
        EXPECT_EQ(step.Value2, Word0(e.value2));
        EXPECT_EQ(step.Count, e.count);
        EXPECT_EQ(step.Condition, e.condition);
        EXPECT_EQ(step.ThenStep, e.thenStep);
        EXPECT_EQ(step.ThenAction, e.thenAction);
        EXPECT_EQ(step.ElseStep, e.elseStep);
        EXPECT_EQ(step.ElseAction, e.elseAction);
        for (BYTE b : step.Reserved)
            EXPECT_EQ(b, 0);
    }
    // Records past the program stay zero.
    const TriggerStep zero{};
    for (size_t i = expected.size(); i < table.size(); ++i) {
        ASSERT_EQ(std::memcmp(&table[i], &zero, sizeof(zero)), 0) << "record " << i << " is not zero";
    }
}

// A table filled with a byte pattern, to show what a call writes and what it leaves.
inline TestTable GarbageTable()
{
    TestTable table;
    std::memset(static_cast<void*>(table.data()), 0xA5, sizeof(TriggerStep) * table.size());
    return table;
}
