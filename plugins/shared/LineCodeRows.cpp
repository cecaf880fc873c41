/*
 * Shapes what a line-code decoder has already produced: the output list gains a second row,
 * decoded items become text, and a timeline shrinks to its newest item.
 */
#include "LineCodeRows.h"

#include "framework/ItemDrawing.h"
#include "framework/TimeText.h"

std::vector<KitOutput> WithBitRow(std::vector<KitOutput> outputs, const char* name, const ResultTimeline* bits)
{
    // Copies the first output, so the list must not be empty.
    KitOutput bitRow = outputs.front();
    bitRow.name = name;
    bitRow.timeline = bits;
    outputs.push_back(bitRow);
    return outputs;
}

CString WordLinesCsv(const ResultTimeline& decoded, int wordType, int bits, int format, double sampleRate)
{
    CString text = "Time,Data\r\n";
    for (const ResultItem& item : decoded) {
        if (item.type != wordType) continue;
        CString time;
        FormatTime(static_cast<double>(item.start) / sampleRate, &time);
        text += time + "," + FormatItemValueAs(item.value, bits, format) + "\r\n";
    }
    return text;
}

size_t DropPassedItems(ResultTimeline& row, size_t limit)
{
    // The empty test matters when limit is 0, since TakeLast needs an item.
    if (row.Size() < limit || row.IsEmpty()) return 0;
    const ResultItem last = row.TakeLast();
    const size_t dropped = row.Size();
    row.Clear();
    row.Push(last);
    return dropped;
}
