/*
 * Puts a decoder's first word on the timeline without gap handling, checks the width of the lines
 * in use and words the refusal of a bit rate.
 */
#include "SerialWords.h"

#include "framework/PlugRows.h"

void EmitFirstWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end)
{
    timeline.Push({type, value, start, end});
}

BOOL LoadTwoLines(CBusReader& rxd, bool rxdUsed, CBusReader& txd, bool txdUsed, const DecodeContext& context)
{
    if (rxdUsed && !CheckBusWidth(rxd, 1, context)) return FALSE;
    // An unused line passes, so with neither in use the result is TRUE.
    return !txdUsed || CheckBusWidth(txd, 1, context);
}

CString BaudRateProblem(int baudRate, int language)
{
    CString why;
    // The empty text means the rate is usable.
    if (baudRate > 0) return why;
    if (language == kPlugLanguageChinese)
        why.Format("波特率%d无效：必须大于0。", baudRate);
    else
        why.Format("A baud rate of %d gives no bit time: it must be above 0.", baudRate);
    return why;
}
