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

TriggerStep MakeTwoSampleStep(const ChannelMask& mask, const ChannelMask& value, WORD nowOp)
{
    TriggerStep step = MakeBusStep(mask, value, nowOp);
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

// Three values or more. A step reads one sample and branches two ways. Each value after the first
// takes a step that, a sample after the bus left the value before, reads that sample and this one
// at once (its second comparison reads the sample before) and goes on only where both hold the
// value: so it came straight after the one before and is still there, and any other value between
// two queued values breaks the queue however short it is. Each value but the last then has a step
// that stays while the bus holds it. The wait for the first value is the same two-sample reading
// turned round: it goes on where the sample before holds the first value and this one does not,
// so the step after it reads the next value's first two samples, as after any other value.
// After a break the program goes back to the wait, which reads the sample after the break and the
// one the break was seen at: a first value that is on the bus there starts the queue again, even
// where it lasts those two samples only. Every value must stay two samples or more (a first value
// that lasts one sample is taken except right after a break); the last fires a sample after it
// came.
int BuildValuesInARow(std::span<const ChannelMask> values, const ChannelMask& mask, TriggerTableSpan table)
{
    const int count = static_cast<int>(values.size());
    auto value = [&](int i) { return values[static_cast<size_t>(i)] & mask; };
    auto at = [&](int index) -> TriggerStep& { return table[static_cast<size_t>(index)]; };
    constexpr int kWaitForFirst = 0;
    at(kWaitForFirst) = MakeTwoSampleStep(mask, value(0), kOpNotEqual);
    SetThen(at(kWaitForFirst), 1);
    SetElse(at(kWaitForFirst), kWaitForFirst);
    for (int i = 1; i < count; ++i) {
        const int came = 2 * i - 1;
        const int stay = came + 1;
        const bool last = i + 1 == count;
        at(came) = MakeTwoSampleStep(mask, value(i));
        SetThen(at(came), stay, last ? kCaptureBranch : TriggerBranch{});
        SetElse(at(came), kWaitForFirst);
        if (last) break;
        at(stay) = MakeBusStep(mask, value(i), kOpEqual);
        SetThen(at(stay), stay);
        SetElse(at(stay), stay + 1);
    }
    return 2 * count - 2;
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
    // n values take 2n - 1 records: the wait that sees the bus leave the first value, then for
    // each value after it the step that reads its first two samples and, but for the last, the
    // step that stays on it, and the closing step.
    if (steps == nullptr || count < 5 || count % 2 == 0) return {};
    auto readsTwoSamples = [&](int index, WORD nowOp) {
        const TriggerCondition condition = TriggerCondition::Unpack(steps[index].Condition);
        return condition.secondIsPrevious && condition.op1 == nowOp && steps[index].ElseStep == 0;
    };
    if (!readsTwoSamples(0, kOpNotEqual)) return {};
    std::vector<ChannelMask> values{steps[0].Value};
    for (int came = 1; came + 1 < count; came += 2) {
        if (!readsTwoSamples(came, kOpEqual)) return {};
        values.push_back(steps[came].Value);
    }
    return values;
}

std::optional<size_t> FirstRepeatedQueueValue(std::span<const ChannelMask> values)
{
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] == values[i - 1]) return i;
    return std::nullopt;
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
