#pragma once
// A further export a driver library may have beside CreateDevice: whether its device can give a
// trigger table as the program means it. The program asks when the user confirms the trigger and
// again before a run, so that a table the analyzer cannot give is refused with the reason rather
// than loaded (a capture on what the analyzer held before would pass for one on this trigger).
// Returns 1 when the device can give the table; 0 when it cannot, with the reason, in the language
// of the driver's own messages, in text (zero-terminated, cut to size). A driver without the
// export takes every table it is given.
#include "platform/core/Export.h"

class ILogicDevice;
struct TriggerStep;

extern "C" typedef int (*CheckTriggerProc)(ILogicDevice* device, const TriggerStep* steps, int count, char* text,
                                           int size);
inline constexpr char kCheckTriggerSymbol[] = "CheckTrigger";

// The same for a driver that takes trigger text (kDeviceFlagTrigString): whether the text
// VLI_SetTrigString would be given makes a trigger, asked before the text is confirmed so that a
// program the analyzer's compiler rejects is refused with the compiler's reason rather than at the
// start. Nothing is loaded. Returns as CheckTrigger does; a driver without it takes every text.
extern "C" typedef int (*CheckTriggerTextProc)(ILogicDevice* device, const char* triggerText, char* text, int size);
inline constexpr char kCheckTriggerTextSymbol[] = "CheckTriggerText";

// Copies a reason into the caller's buffer, cut to size and always terminated; 0 (not taken) when
// there is a reason, 1 when there is none.
inline int GiveTriggerCheck(const char* reason, char* text, int size)
{
    if (reason == nullptr || reason[0] == '\0') return 1;
    if (text != nullptr && size > 0) {
        int i = 0;
        for (; i + 1 < size && reason[i] != '\0'; ++i)
            text[i] = reason[i];
        // A cut falls between two characters, never inside one's bytes.
        if (reason[i] != '\0')
            while (i > 0 && (static_cast<unsigned char>(reason[i]) & 0xC0) == 0x80)
                --i;
        text[i] = '\0';
    }
    return 0;
}
