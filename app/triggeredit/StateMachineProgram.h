#pragma once
// The editor's steps against the working bus list: the signal names the rows choose from, rows
// whose bus has gone, and compiling into the document's trigger table and text.
#include <span>
#include <vector>

#include "trigger/TriggerBusList.h"
#include "trigger/TriggerRecords.h"
#include "triggeredit/StateMachineModel.h"

// The signal list of a signal row: each one-channel bus by its name, each channel of a wider bus
// as "%s[%d]", in the bus list's order.
std::vector<CString> SignalNames(const ITriggerBusList& buses);

// Bus and signal rows whose chosen entry no longer exists (buses deleted since the steps were
// made) are set to no choice, so they never point at another bus. Returns one message per such
// row, for the user.
std::vector<CString> ResetMissingBuses(CStateMachineModel& model, const ITriggerBusList& buses);

// The steps as the compiler takes them.
std::vector<TriggerStateStep> CompilerSteps(const CStateMachineModel& model, const ITriggerBusList& buses);

// Compiles records and text together; only when both succeed are table, count and text written.
// FALSE with the compiler's message in error otherwise, nothing written.
BOOL CompileStateMachineModel(const CStateMachineModel& model, const ITriggerBusList& buses, TriggerTableSpan table,
                              int& count, std::span<char, kTriggerTextSize> text, CString& error);
