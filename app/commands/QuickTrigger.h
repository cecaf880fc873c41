#pragma once
// The waveform's quick trigger: the selected samples become a data-queue trigger program and the
// data-queue command text that drivers taking trigger text read.
#include <span>

#include "ChannelMask.h"
#include "platform/core/CString.h"
#include "trigger/TriggerRecords.h"

struct QuickTriggerResult {
    int triggerCount = 0;
    CString triggerText;  // empty when no value was selected (the text is then left as it was)
};

// Clears the whole table first, so no record of an earlier, longer trigger stays behind.
QuickTriggerResult BuildQuickTrigger(const ChannelMask& mask, std::span<const ChannelMask> values,
                                     TriggerTableSpan table);
