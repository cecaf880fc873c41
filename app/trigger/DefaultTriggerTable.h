#pragma once
// "ImmEx.dll" in the program folder: the immediate trigger's compiled records, raw TriggerStep
// records back to back with no header (a data file whatever its extension). It is every new
// document's default trigger table and the program of the Immediately type.
#include "platform/core/CString.h"
#include "trigger/TriggerRecords.h"

inline constexpr char kDefaultTriggerFileName[] = "ImmEx.dll";

// Zeroes the table and copies the file into it from the start; returns the number of whole
// records read. Only the table's 256 records are read from a longer file. A missing or unreadable
// file throws CFileException.
int ReadDefaultTriggerTable(const CString& programFolder, TriggerTableSpan table);

// The record the program ships in "ImmEx.dll": its condition always holds and its then branch
// captures, so the trigger fires at once; it stays on itself afterwards.
TriggerStep MakeImmediateTriggerStep();
