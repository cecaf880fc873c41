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

// The entries the rows' choices stand for: the bus names and the signal names of a bus list.
struct RowNameLists {
    std::vector<CString> buses;
    std::vector<CString> signals;
};
RowNameLists NameListsOf(const ITriggerBusList& buses);

// The rows keep their choice by its place in a list, so when the buses change (deleted, moved,
// added) each bus and signal row is pointed at the entry of the same name in the buses now. A row
// whose name is not among them is set to no choice, so it never points at another bus; returns one
// message per such row, for the user.
std::vector<CString> FollowBuses(CStateMachineModel& model, const RowNameLists& before, const ITriggerBusList& buses);

// Bus and signal rows whose chosen entry does not exist in the buses (the steps were made with a
// longer list) are set to no choice, with a message for each.
std::vector<CString> ResetMissingBuses(CStateMachineModel& model, const ITriggerBusList& buses);

// The steps as the compiler takes them.
std::vector<TriggerStateStep> CompilerSteps(const CStateMachineModel& model, const ITriggerBusList& buses);

// Compiles records and text together; only when both succeed are table, count and text written.
// FALSE with the compiler's message in error otherwise, nothing written.
BOOL CompileStateMachineModel(const CStateMachineModel& model, const ITriggerBusList& buses, TriggerTableSpan table,
                              int& count, std::span<char, kTriggerTextSize> text, CString& error);
