#pragma once
// Filling the row list that Analyze hands back.
#include "ILogicPlug.h"
#include "framework/ResultTimeline.h"

// Writes {position, name} into the row at index Count and counts it. The name is cut to the
// row's 255 bytes at a character boundary (names are UTF-8). FALSE when the list is full.
BOOL AddRow(PlugRowList* list, int position, const char* name);
// Copies text into a host buffer of `size` bytes, zero-terminated, cut at a character boundary.
void CopyText(char* buffer, int size, const char* text);

// The one output row of a single-timeline plug-in: nothing (FALSE) while the timeline holds fewer
// than kMinRowItems items, too few to be a decoded frame; otherwise row 0 = {position, name}.
inline constexpr std::size_t kMinRowItems = 4;
BOOL AddTimelineRow(PlugRowList* list, const ResultTimeline& timeline, int position, const char* name);
