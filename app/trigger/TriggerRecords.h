#pragma once
// Building TriggerStep records: the data-queue program that several trigger types share, and the
// small pieces every compiler composes its steps from.
#include <span>

#include "TriggerStep.h"

using TriggerTableSpan = std::span<TriggerStep, kTriggerTableSize>;

// A queue of n values takes n steps and a closing step, so a table holds at most this many.
inline constexpr int kMaxQueueValues = kTriggerTableSize - 1;

// The data-queue program: for n values, n + 1 records. Step i waits for the masked sample to
// change to value i (AND mask) and moves on to step i + 1, else back to step 0; step 0 also
// accepts a value that is already there (no edge needed); the last value fires the trigger and
// step n is the closing step. Returns n + 1; 0 with no values, and 0 without writing anything
// when there are more than kMaxQueueValues.
int BuildQueueRecords(const ChannelMask& mask, std::span<const ChannelMask> values, TriggerTableSpan table);

// A step that compares the masked sample with a pattern.
TriggerStep MakeBusStep(const ChannelMask& mask, const ChannelMask& value, WORD op, bool edge = false);

void SetCondition(TriggerStep& step, const TriggerCondition& condition);
void SetThen(TriggerStep& step, int target, const TriggerBranch& branch = {});
void SetElse(TriggerStep& step, int target, const TriggerBranch& branch = {});

// A step with no condition whose two branches capture and stay at step index: after the trigger
// the machine rests there.
TriggerStep MakeClosingStep(int index);
