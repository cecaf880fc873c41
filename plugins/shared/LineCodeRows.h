#pragma once
// The rows of the line-code plug-ins: the decoded words and, at the same position, the bit cells
// they were read from; their CSV text, one line per word; and the trimming of a row a decoder
// only passes items through (NEC's levels without their row, Manchester's unread bit cells).
#include <vector>

#include "framework/KitRows.h"

// The outputs with the bit row added after the first (same position and colour, its own name).
std::vector<KitOutput> WithBitRow(std::vector<KitOutput> outputs, const char* name, const ResultTimeline* bits);
// "Time,Data\r\n", then "time,value\r\n" for each item of wordType, its value written with the
// word's bits in the display format.
CString WordLinesCsv(const ResultTimeline& decoded, int wordType, int bits, int format, double sampleRate);
// A row that is only passed through: once it holds `limit` items all but the last are dropped (the
// last stays, for the next item's gap and overlap). Returns how many were dropped.
size_t DropPassedItems(ResultTimeline& row, size_t limit);
