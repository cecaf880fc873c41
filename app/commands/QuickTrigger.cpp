/*
 * Builds one trigger in two forms: step records in the caller's table, and command text from the
 * first word of the mask and of each value.
 */
#include "commands/QuickTrigger.h"

#include <algorithm>
#include <vector>

#include "trigger/TriggerScript.h"

QuickTriggerResult BuildQuickTrigger(const ChannelMask& mask, std::span<const ChannelMask> values,
                                     TriggerTableSpan table)
{
    std::fill(table.begin(), table.end(), TriggerStep{});
    QuickTriggerResult result;
    result.triggerCount = BuildQueueRecords(mask, values, table);
    // With no values the count is still set; only the text stays empty.
    if (values.empty()) return result;
    std::vector<DWORD> words;
    words.reserve(values.size());
    for (const ChannelMask& value : values)
        words.push_back(value.Words[0]);
    result.triggerText = FormatQueueCommand(mask.Words[0], words);
    return result;
}
