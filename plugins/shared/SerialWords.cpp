#include "SerialWords.h"

#include "framework/PlugRows.h"

void EmitWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end)
{
    if (timeline.IsEmpty())
        timeline.Push({type, value, start, end});
    else
        timeline.Append(type, value, start, end);
}
