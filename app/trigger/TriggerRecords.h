#pragma once
// Building TriggerStep records: the data-queue program that several trigger types share, and the
// small pieces every compiler composes its steps from.
#include <span>

#include "TriggerStep.h"

using TriggerTableSpan = std::span<TriggerStep, kTriggerTableSize>;

// A queue of n values (n > 1) takes two steps for each value after the first and a closing
// step, so a table holds at most this many.
inline constexpr int kMaxQueueValues = (kTriggerTableSize + 1) / 2;

// The data-queue program: the queue fires where the bus comes to its last value from the one
// before, having come to each value from the one before it in turn. For each value i after the
// first, a wait for value i - 1 (then the next step, else itself) and an edge step that wants value i
// at the sample where the masked channels change (then on, else back to the wait); the last edge
// fires the trigger; then the closing step. One value: a step that fires where the value is there
// (no edge needed) and the closing step. Returns the number of records, 2n - 1 (2 for one value);
// 0 with no values, and 0 without writing anything when there are more than kMaxQueueValues.
int BuildQueueRecords(const ChannelMask& mask, std::span<const ChannelMask> values, TriggerTableSpan table);

// A step that compares the masked sample with a pattern.
TriggerStep MakeBusStep(const ChannelMask& mask, const ChannelMask& value, WORD op, bool edge = false);

void SetCondition(TriggerStep& step, const TriggerCondition& condition);
void SetThen(TriggerStep& step, int target, const TriggerBranch& branch = {});
void SetElse(TriggerStep& step, int target, const TriggerBranch& branch = {});

// A step with no condition whose two branches capture and stay at step index: after the trigger
// the machine rests there.
TriggerStep MakeClosingStep(int index);
