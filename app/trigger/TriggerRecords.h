#pragma once
// Building TriggerStep records: the data-queue program that several trigger types share, and the
// small pieces every compiler composes its steps from.
#include <optional>
#include <span>
#include <vector>

#include "TriggerStep.h"

using TriggerTableSpan = std::span<TriggerStep, kTriggerTableSize>;

// A queue of n values takes 2n - 1 records (two for one value), so a table holds at most this many.
inline constexpr int kMaxQueueValues = kTriggerTableSize / 2;

// The data-queue program: the queue fires where the bus takes its values one after the other,
// each a change from the one before, and never where another value comes between two of them.
// One value: a step that fires where the value is there, and the closing step. Two values: a wait
// for the first and an edge step that wants the second at the sample where the masked channels
// change (the drivers catch that edge at its sample), and the closing step. Three or more: a wait
// that sees the bus leave the first value, then for each value after it a step that reads its
// first two samples at once (both the value: it goes on; anything else: the wait again) and, but
// for the last, a step that stays while the bus holds it. It fires one sample after the last
// value comes, wherever each value lasts two samples or more, and any other value between two
// queued ones, one sample long or more, breaks the queue. Those steps read the sample before
// (TriggerCondition::secondIsPrevious): an analyzer whose records cannot refuses the queue.
// Returns the number of records (2, 3, or 2n - 1); 0 with no values, and 0 without writing
// anything when there are more than kMaxQueueValues.
int BuildQueueRecords(const ChannelMask& mask, std::span<const ChannelMask> values, TriggerTableSpan table);

// The values of a queue of three or more that BuildQueueRecords wrote into steps (the first
// `count` of them); empty for any other table.
std::vector<ChannelMask> QueueValuesOf(const TriggerStep* steps, int count);

// Where a value of the queue is the one before it again (the index of the second), or none. The
// bus never changes from a value to itself, so such a queue never fires.
std::optional<size_t> FirstRepeatedQueueValue(std::span<const ChannelMask> values);

// Whether the queue can start again inside a part of itself that the bus has shown, on a value
// other than the one the queue goes on with: 1;2;1;3 over 1, 2, 1, 2, 1, 3 holds the queue from
// the second 1, which the 2 that breaks 1, 2, 1 has already passed. The steps see that 2 with one
// other sample only and go on with at most one value after a break (the next one), so they follow
// such a start only where it is the queue's next value: elsewhere they miss it.
bool QueueStartsAgainInside(std::span<const ChannelMask> values);

// A step that compares the masked sample with a pattern.
TriggerStep MakeBusStep(const ChannelMask& mask, const ChannelMask& value, WORD op, bool edge = false);

void SetCondition(TriggerStep& step, const TriggerCondition& condition);
void SetThen(TriggerStep& step, int target, const TriggerBranch& branch = {});
void SetElse(TriggerStep& step, int target, const TriggerBranch& branch = {});

// A step that holds where the masked sample compares with the value by nowOp and the one before
// it equals the value: with kOpEqual the value has lasted two samples, with kOpNotEqual the bus
// has just left it.
TriggerStep MakeTwoSampleStep(const ChannelMask& mask, const ChannelMask& value, WORD nowOp = kOpEqual);

// A step with no condition whose two branches capture and stay at step index: after the trigger
// the machine rests there.
TriggerStep MakeClosingStep(int index);
