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

TriggerStep MakeClosingStep(int index)
{
    TriggerStep step{};
    SetThen(step, index, kCaptureBranch);
    SetElse(step, index, kCaptureBranch);
    return step;
}

int BuildQueueRecords(const ChannelMask& mask, std::span<const ChannelMask> values, TriggerTableSpan table)
{
    const int count = static_cast<int>(values.size());
    if (count == 0 || count > kMaxQueueValues) return 0;
    auto value = [&](int i) { return values[static_cast<size_t>(i)] & mask; };
    int index = 0;
    if (count == 1) {
        // The value may already be on the bus when the capture starts: no edge needed.
        table[0] = MakeBusStep(mask, value(0), kOpEqual);
        SetThen(table[0], 1, kCaptureBranch);
        index = 1;
    }
    for (int i = 1; i < count; ++i) {
        // A wait for value i - 1 and the edge to value i. The wait stays while its value is absent,
        // and the edge step goes back to it, so the analyzer's driver packs the pair into one record
        // that compares the sample before the edge: the edge is caught at its sample however long
        // the value before it lasted, and only when the bus comes to value i from value i - 1.
        const int wait = index;
        table[static_cast<size_t>(wait)] = MakeBusStep(mask, value(i - 1), kOpEqual);
        SetThen(table[static_cast<size_t>(wait)], wait + 1);
        SetElse(table[static_cast<size_t>(wait)], wait);
        TriggerStep& edge = table[static_cast<size_t>(wait + 1)];
        edge = MakeBusStep(mask, value(i), kOpEqual, true);
        const bool last = i == count - 1;
        SetThen(edge, wait + 2, last ? kCaptureBranch : TriggerBranch{});
        SetElse(edge, wait);
        index = wait + 2;
    }
    table[static_cast<size_t>(index)] = MakeClosingStep(index);
    // Records past the count stay zero: a saved table is read back up to its last nonzero record,
    // so a longer program left behind (the quick trigger writes over the table in place) would
    // come back with it.
    std::fill(table.begin() + index + 1, table.end(), TriggerStep{});
    return index + 1;
}
