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

TriggerStep MakeClosingStep(int index)
{
    TriggerStep step{};
    const TriggerBranch capture{.target = kTargetCapture};
    SetThen(step, index, capture);
    SetElse(step, index, capture);
    return step;
}

int BuildQueueRecords(const ChannelMask& mask, std::span<const ChannelMask> values, TriggerTableSpan table)
{
    const int count = static_cast<int>(values.size());
    if (count == 0 || count > kMaxQueueValues) return 0;
    for (int i = 0; i < count; ++i) {
        // The first value may already be on the bus when the capture starts, so step 0 needs no edge.
        TriggerStep& step = table[static_cast<size_t>(i)];
        step = MakeBusStep(mask, values[static_cast<size_t>(i)] & mask, kOpEqual, i != 0);
        const bool last = i == count - 1;
        SetThen(step, i + 1, TriggerBranch{.target = last ? BYTE{kTargetCapture} : BYTE{kTargetStep}});
        SetElse(step, 0);
    }
    table[static_cast<size_t>(count)] = MakeClosingStep(count);
    // Records past the count stay zero: a saved table is read back up to its last nonzero record,
    // so a longer program left behind (the quick trigger writes over the table in place) would
    // come back with it.
    std::fill(table.begin() + count + 1, table.end(), TriggerStep{});
    return count + 1;
}
