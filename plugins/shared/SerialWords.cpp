#include "SerialWords.h"

#include "framework/PlugRows.h"

void EmitWord(ResultTimeline& timeline, int type, int value, LONGLONG start, LONGLONG end)
{
    if (timeline.IsEmpty())
        timeline.Push({type, value, start, end});
    else
        timeline.Append(type, value, start, end);
}

BOOL AddUsedRows(PlugRowList* rows, const OutputRow& first, const OutputRow& second)
{
    rows->Count = 0;
    for (const OutputRow* row : {&first, &second})
        if (row->used) AddRow(rows, row->position, row->name);
    return TRUE;
}
