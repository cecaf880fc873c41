#pragma once
// Filling the row list that Analyze hands back.
#include "ILogicPlug.h"

// Writes {position, name} into the row at index Count and counts it. The name is cut to the
// row's 255 bytes at a character boundary (names are UTF-8). FALSE when the list is full.
BOOL AddRow(PlugRowList* list, int position, const char* name);
// Copies text into a host buffer of `size` bytes, zero-terminated, cut at a character boundary.
void CopyText(char* buffer, int size, const char* text);
