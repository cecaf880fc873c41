#pragma once
// The program's side of a plug-in's trigger: its compiled records and its trigger-language text,
// asked for in the two calls of the trigger protocol (ILogicPlug.h).
#include "ILogicPlug.h"
#include "TriggerStep.h"

// Zeroes the table (kPlugMaxTriggerSteps records) and asks for records: their count, clamped to
// the table. A plug-in that answers with records but leaves them all zero has given none: 0.
int ReadPlugTriggerRecords(ILogicPlug& plug, TriggerStep* table);
// Asks for the text into a buffer of kPlugTriggerTextBytes; FALSE (and an empty text) when the
// plug-in has none.
BOOL ReadPlugTriggerText(ILogicPlug& plug, char* text);
