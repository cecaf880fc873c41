#pragma once
// Confirming the trigger page: the chosen type compiled into a trigger program, the records and
// the text together.
#include <array>
#include <functional>
#include <span>

#include "TriggerStep.h"
#include "trigger/TriggerBusList.h"
#include "triggeredit/SimpleTriggerValues.h"
#include "triggeredit/StateMachineModel.h"
#include "triggeredit/TriggerTypeTree.h"

// The document's three trigger members, as one value that is replaced whole.
struct TriggerProgram {
    std::array<TriggerStep, kTriggerTableSize> table{};
    int count = 0;
    std::array<char, kTriggerTextSize> text{};
};

// What the trigger page holds when the user confirms.
struct TriggerPageState {
    const TriggerTreeItem& tree;  // built from the device's capabilities and the plug-ins
    int itemData;                 // the selected item
    std::span<const TriggerPlugIn> plugIns;
    const ITriggerBusList& buses;
    const CSimpleTriggerValues& simple;
    const CStateMachineModel& stateMachine;
    CString programFolder;  // where "ImmEx.dll" lies
    CString text = {};      // the trigger text as it stands, which the trigger text's item keeps
    // Why the analyzer in use cannot take a program, or empty when it can (none: not known).
    std::function<CString(const TriggerProgram&)> analyzerRefusal = {};
};

// Compiles the choice (an item the tree does not hold compiles as Immediately): a plug-in's
// records and text through its GetTrigger, the state machine, a simple type, or the trigger text
// as it stands (no records). On success the
// program is replaced whole and usedItem tells the item in effect; FALSE with the compiler's
// message in error, program untouched, when the choice does not compile (a plug-in that gives
// neither records nor text: its reason, in the program's language) or the analyzer cannot take
// what it compiled to (its reason, with the plug-in's word on what it could not build).
BOOL ConfirmTrigger(const TriggerPageState& page, TriggerProgram& program, int& usedItem, CString& error);
