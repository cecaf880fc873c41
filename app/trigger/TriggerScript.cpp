/*
 * Writes data queues as trigger-language text, one pass over the values in order, and copies
 * finished text into a fixed buffer.
 */
#include "trigger/TriggerScript.h"

#include <cstring>

CString FormatQueueCommand(DWORD maskWord0, std::span<const DWORD> values)
{
    CString data;
    // With mask 15, the values 19 and 2 become "3 2 ".
    for (DWORD value : values)
        data.AppendFormat("%u ", value & maskWord0);
    CString text;
    text.Format(kQueueCommandFormat, maskWord0, data.GetString());
    return text;
}

CString FormatQueueSteps(DWORD busWord0, std::span<const DWORD> values)
{
    CString text;
    const int last = static_cast<int>(values.size()) - 1;
    for (int k = 0; k <= last; ++k) {
        // Every step but the last moves on to the next value; the last one fires the trigger.
        text.AppendFormat(kQueueStepFormat, k, busWord0, static_cast<int>(values[static_cast<size_t>(k)]),
                          k == last ? "trigger" : "next");
    }
    return text;
}

BOOL StoreTriggerText(const CString& text, std::span<char, kTriggerTextSize> buffer)
{
    const size_t length = static_cast<size_t>(text.GetLength());
    // A length equal to the buffer size is refused too, since the terminator needs a byte.
    if (length >= buffer.size()) return FALSE;
    std::memcpy(buffer.data(), text.GetString(), length + 1);
    return TRUE;
}
