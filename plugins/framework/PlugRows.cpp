/*
 * Fills the row list a plug-in reports: the timeline's size is checked first, then the room in the
 * list, and the name is cut to fit last.
 */
#include "framework/PlugRows.h"

#include <cstring>

#include "platform/core/Trace.h"

void CopyText(char* buffer, int size, const char* text)
{
    if (buffer == nullptr || size <= 0) return;
    size_t length = text ? std::strlen(text) : 0;
    // For three 2-byte characters and size 4, length starts at 3; text[3] is a continuation byte,
    // so length drops to 2 and one whole character stays.
    if (length > static_cast<size_t>(size - 1)) {
        length = static_cast<size_t>(size - 1);
        // Back off over UTF-8 continuation bytes so no character is cut in two.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

BOOL AddRow(PlugRowList* list, int position, const char* name)
{
    // Count indexes Rows directly, so it is checked at both ends; a refused row leaves the list
    // unchanged.
    if (list->Count < 0 || list->Count >= kPlugMaxRows) {
        VYN_TRACE("plug", "row \"%s\" not added: the row list holds %d rows already", name ? name : "", list->Count);
        return FALSE;
    }
    PlugRow& row = list->Rows[list->Count++];
    row.Position = position;
    CopyText(row.Name, kPlugRowNameSize, name);
    return TRUE;
}

BOOL AddTimelineRow(PlugRowList* list, const ResultTimeline& timeline, int position, const char* name)
{
    if (timeline.Size() < kMinRowItems) {
        VYN_TRACE("plug", "row \"%s\" not reported: %zu decoded items", name ? name : "", timeline.Size());
        return FALSE;
    }
    return AddRow(list, position, name);
}
