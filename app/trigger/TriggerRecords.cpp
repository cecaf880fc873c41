#include "trigger/TriggerRecords.h"

#include <algorithm>

TriggerStep MakeBusStep(const ChannelMask& mask, const ChannelMask& value, WORD op, bool edge)
{
    TriggerStep step{};
    step.Mask = mask;
    step.Value = value;
    TriggerCondition condition;
    condition.op1 = op;
    condition.edge = edge;
    SetCondition(step, condition);
    return step;
}

void SetCondition(TriggerStep& step, const TriggerCondition& condition) { step.Condition = condition.Pack(); }

void SetThen(TriggerStep& step, int target, const TriggerBranch& branch)
{
    step.ThenStep = static_cast<BYTE>(target);
    step.ThenAction = branch.Pack();
}

void SetElse(TriggerStep& step, int target, const TriggerBranch& branch)
{
    step.ElseStep = static_cast<BYTE>(target);
    step.ElseAction = branch.Pack();
}

namespace {
constexpr TriggerBranch kCaptureBranch{.target = kTargetCapture};
}  // namespace

TriggerStep MakeTwoSampleStep(const ChannelMask& mask, const ChannelMask& value)
{
    TriggerStep step = MakeBusStep(mask, value, kOpEqual);
    step.Value2 = value;
    TriggerCondition condition = TriggerCondition::Unpack(step.Condition);
    condition.op2 = kOpEqual;
    condition.rangeAnd = true;
    condition.secondIsPrevious = true;
    SetCondition(step, condition);
    return step;
}

TriggerStep MakeClosingStep(int index)
{
    TriggerStep step{};
    SetThen(step, index, kCaptureBranch);
    SetElse(step, index, kCaptureBranch);
    return step;
}

namespace {

// One value: a step that fires where the value is there (it may already be on the bus when the
// capture starts: no edge needed). Returns the index of the step after it.
int BuildSingleValue(const ChannelMask& value, const ChannelMask& mask, TriggerTableSpan table)
{
    table[0] = MakeBusStep(mask, value, kOpEqual);
    SetThen(table[0], 1, kCaptureBranch);
    return 1;
}

// Two values: a wait for the first and the edge to the second. The wait stays while its value is
// absent, and the edge step goes back to it, so the analyzer's driver packs the pair into one
// record that compares the sample before the edge: the edge is caught at its sample however long
// the first value lasted, and only when the bus comes to the second from the first.
int BuildValueChange(const ChannelMask& from, const ChannelMask& to, const ChannelMask& mask, TriggerTableSpan table)
{
    table[0] = MakeBusStep(mask, from, kOpEqual);
    SetThen(table[0], 1);
    SetElse(table[0], 0);
    table[1] = MakeBusStep(mask, to, kOpEqual, true);
    SetThen(table[1], 2, kCaptureBranch);
    SetElse(table[1], 0);
    return 2;
}

// Three values or more. A step reads one sample and branches two ways, and on leaving a value
// three outcomes are possible (staying, going on, starting again), so each value after the first
// takes two steps: one stays while the bus holds the value reached, and the other, a sample after
// the bus left it, reads that sample and this one at once (its second comparison reads the sample
// before). It goes on only where both hold the next value: so the value the bus changed to came
// straight after the one before and is still there, and any other value between two queued
// values breaks the queue however short it is. A queued value must therefore stay two samples or
// more; the last one fires a sample after it came. After a break the program waits for the first
// value again, from the sample after the step that saw the break (so a first value that itself
// broke the queue starts it again where it is still there two samples after it came).
int BuildValuesInARow(std::span<const ChannelMask> values, const ChannelMask& mask, TriggerTableSpan table)
{
    const int count = static_cast<int>(values.size());
    auto value = [&](int i) { return values[static_cast<size_t>(i)] & mask; };
    auto at = [&](int index) -> TriggerStep& { return table[static_cast<size_t>(index)]; };
    constexpr int kWaitForFirst = 0;
    at(kWaitForFirst) = MakeBusStep(mask, value(0), kOpEqual);
    SetThen(at(kWaitForFirst), 1);
    SetElse(at(kWaitForFirst), kWaitForFirst);
    for (int i = 0; i + 1 < count; ++i) {
        const int stay = 1 + 2 * i;
        const int left = stay + 1;
        at(stay) = MakeBusStep(mask, value(i), kOpEqual);
        SetThen(at(stay), stay);
        SetElse(at(stay), left);
        at(left) = MakeTwoSampleStep(mask, value(i + 1));
        const bool last = i + 2 == count;
        SetThen(at(left), left + 1, last ? kCaptureBranch : TriggerBranch{});
        SetElse(at(left), kWaitForFirst);
    }
    return 2 * count - 1;
}

}  // namespace

int BuildQueueRecords(const ChannelMask& mask, std::span<const ChannelMask> values, TriggerTableSpan table)
{
    const int count = static_cast<int>(values.size());
    if (count == 0 || count > kMaxQueueValues) return 0;
    int index = 0;
    if (count == 1)
        index = BuildSingleValue(values[0] & mask, mask, table);
    else if (count == 2)
        index = BuildValueChange(values[0] & mask, values[1] & mask, mask, table);
    else
        index = BuildValuesInARow(values, mask, table);
    table[static_cast<size_t>(index)] = MakeClosingStep(index);
    // Records past the count stay zero: a saved table is read back up to its last nonzero record,
    // so a longer program left behind (the quick trigger writes over the table in place) would
    // come back with it.
    std::fill(table.begin() + index + 1, table.end(), TriggerStep{});
    return index + 1;
}

std::vector<ChannelMask> QueueValuesOf(const TriggerStep* steps, int count)
{
    // n values take 2n records: the wait, then a step that stays and one that reads two samples
    // for each value after the first, and the closing step.
    if (steps == nullptr || count < 6 || count % 2 != 0) return {};
    std::vector<ChannelMask> values{steps[0].Value};
    for (int left = 2; left < count; left += 2) {
        const TriggerCondition condition = TriggerCondition::Unpack(steps[left].Condition);
        if (!condition.secondIsPrevious || steps[left - 1].ThenStep != left - 1) return {};
        values.push_back(steps[left].Value);
    }
    return values;
}

bool QueueStartsAgainInside(std::span<const ChannelMask> values)
{
    // The failure function of a text search: border[i], the length of the longest part of the
    // queue that both starts it and ends its first i + 1 values.
    const size_t n = values.size();
    std::vector<size_t> border(n, 0);
    for (size_t i = 1; i < n; ++i) {
        size_t k = border[i - 1];
        while (k > 0 && values[i] != values[k])
            k = border[k - 1];
        border[i] = values[i] == values[k] ? k + 1 : 0;
    }
    // After values 0 to j the bus breaks the queue with some value: each border of that part
    // starts the queue again where the value is the one after the border.
    for (size_t j = 1; j + 1 < n; ++j)
        for (size_t k = border[j]; k > 0; k = border[k - 1])
            if (values[k] != values[j] && values[k] != values[j + 1]) return true;
    return false;
}
