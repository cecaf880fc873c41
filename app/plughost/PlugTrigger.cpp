/*
 * Puts two questions through GetTrigger, told apart by the buffer's first byte: zero asks for
 * records, kPlugTriggerTextRequest for text.
 */
#include "plughost/PlugTrigger.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Trace.h"

int ReadPlugTriggerRecords(ILogicPlug& plug, TriggerStep* table)
{
    std::memset(static_cast<void*>(table), 0, kPlugTriggerTableBytes);
    const int count = std::clamp(plug.GetTrigger(reinterpret_cast<char*>(table)), 0, kPlugMaxTriggerSteps);
    const auto* bytes = reinterpret_cast<const unsigned char*>(table);
    // Scans just the claimed records; a negative answer, clamped to 0, scans nothing.
    const bool written = std::any_of(bytes, bytes + static_cast<size_t>(count) * sizeof(TriggerStep),
                                     [](unsigned char b) { return b != 0; });
    if (count && !written) {
        VYN_TRACE("plug", "plug-in answered %d trigger records and wrote none", count);
        return 0;
    }
    return count;
}

BOOL ReadPlugTriggerText(ILogicPlug& plug, char* text)
{
    std::memset(text, 0, kPlugTriggerTextBytes);
    text[0] = static_cast<char>(kPlugTriggerTextRequest);
    const BOOL has = plug.GetTrigger(text) != 0;
    text[kPlugTriggerTextBytes - 1] = '\0';
    // The request byte may still stand here when the plug-in answers 0.
    if (!has) text[0] = '\0';
    return has;
}
