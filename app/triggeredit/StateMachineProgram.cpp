/*
 * Turns the editor's steps into the trigger compiler's input and keeps the rows' choices valid
 * while the bus list changes. A row stores its bus or signal as a position in a list, so whoever
 * shows, follows or compiles a row has to build that list in the same order. FollowBuses repairs
 * positions by name after a change. CompilerSteps then replaces positions with names, and
 * CompileStateMachineModel makes records and text from that one set of steps.
 */
#include "triggeredit/StateMachineProgram.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/core/Trace.h"
#include "triggeredit/TriggerEditStrings.h"

namespace {

bool IsNamedRow(const StateConditionRow& row) { return row.kind == kConditionBus || row.kind == kConditionSignal; }

int NameCount(const StateConditionRow& row, const ITriggerBusList& buses, const std::vector<CString>& signals)
{
    return row.kind == kConditionBus ? buses.GetBusCount() : static_cast<int>(signals.size());
}

// nameIndex has two meanings: a place in the bus or signal list for a named row, and the
// comparison for the other kinds. A named row with no valid choice leaves with its name unset
// rather than with another bus's name.
TriggerConditionRow CompilerRow(const StateConditionRow& row, const ITriggerBusList& buses,
                                const std::vector<CString>& signals)
{
    TriggerConditionRow out;
    out.kind = row.kind;
    out.operatorIndex = row.operatorIndex;
    out.levelIndex = row.levelIndex;
    out.value1 = row.value1;
    out.value2 = row.value2;
    const bool chosen = row.nameIndex >= 0 && row.nameIndex < NameCount(row, buses, signals);
    if (row.kind == kConditionBus && chosen)
        out.name = buses.GetBusName(row.nameIndex);
    else if (row.kind == kConditionSignal && chosen)
        out.name = signals[static_cast<size_t>(row.nameIndex)];
    else if (!IsNamedRow(row))
        out.compareIndex = row.nameIndex;
    return out;
}

TriggerActionRow CompilerAction(const StateActionRow& row)
{
    return {.targetKind = row.targetKind,
            .counterAction = row.counterAction,
            .timerAction = row.timerAction,
            .targetStep = row.targetStep};
}

}  // namespace

std::vector<CString> SignalNames(const ITriggerBusList& buses)
{
    std::vector<CString> names;
    for (int bus = 0; bus < buses.GetBusCount(); ++bus) {
        const CString name = buses.GetBusName(bus);
        // The number in brackets counts the bus's own channels from 0. With A one channel wide and
        // D three, the list is A, D[0], D[1], D[2], so signal index 2 is D[1]. A bus with an empty
        // mask adds no entry.
        const int width = static_cast<int>(buses.GetBusMask(bus).count());
        if (width == 1) {
            names.push_back(name);
            continue;
        }
        for (int k = 0; k < width; ++k) {
            CString channel;
            channel.Format("%s[%d]", name.GetString(), k);
            names.push_back(channel);
        }
    }
    return names;
}

RowNameLists NameListsOf(const ITriggerBusList& buses)
{
    RowNameLists names;
    for (int bus = 0; bus < buses.GetBusCount(); ++bus)
        names.buses.push_back(buses.GetBusName(bus));
    names.signals = SignalNames(buses);
    return names;
}

std::vector<CString> FollowBuses(CStateMachineModel& model, const RowNameLists& before, const ITriggerBusList& buses)
{
    const RowNameLists now = NameListsOf(buses);
    std::vector<CString> messages;
    for (int s = 0; s < model.GetStepCount(); ++s) {
        std::vector<StateConditionRow>& rows = model.Step(s).rows;
        for (size_t r = 0; r < rows.size(); ++r) {
            StateConditionRow& row = rows[r];
            // A row already without a choice is passed over, so it gets no second message.
            if (!IsNamedRow(row) || row.nameIndex == kNoChoice) continue;
            const bool busRow = row.kind == kConditionBus;
            const std::vector<CString>& was = busRow ? before.buses : before.signals;
            const std::vector<CString>& is = busRow ? now.buses : now.signals;
            const auto chosen = static_cast<size_t>(row.nameIndex);
            // The cast turns a negative index into a huge one, which fails the size test like one
            // past the end. With buses A, B, C before and A, C now, index 2 becomes 1 and index 1
            // counts as gone. Among equal names the first is taken.
            const auto found = chosen < was.size() ? std::find(is.begin(), is.end(), was[chosen]) : is.end();
            if (found != is.end()) {
                row.nameIndex = static_cast<int>(found - is.begin());
                continue;
            }
            VYN_TRACE("triggeredit", "step %d row %zu: entry %d (of %zu) is gone", s, r + 1, row.nameIndex, was.size());
            row.nameIndex = kNoChoice;
            CString message;
            message.Format(TriggerEditString(IDS_STATE_BUS_GONE), s, static_cast<int>(r + 1));
            messages.push_back(message);
        }
    }
    return messages;
}

std::vector<CString> ResetMissingBuses(CStateMachineModel& model, const ITriggerBusList& buses)
{
    // With the same list on both sides each name in range is found, so only positions outside the
    // list are reset.
    return FollowBuses(model, NameListsOf(buses), buses);
}

std::vector<TriggerStateStep> CompilerSteps(const CStateMachineModel& model, const ITriggerBusList& buses)
{
    const std::vector<CString> signals = SignalNames(buses);
    std::vector<TriggerStateStep> steps;
    for (const StateStep& step : model.Steps()) {
        TriggerStateStep out;
        for (const StateConditionRow& row : step.rows)
            out.conditions.push_back(CompilerRow(row, buses, signals));
        out.joinOr = step.joinIndex == 1;
        out.thenRow = CompilerAction(step.thenRow);
        out.elseRow = CompilerAction(step.elseRow);
        steps.push_back(std::move(out));
    }
    return steps;
}

BOOL CompileStateMachineModel(const CStateMachineModel& model, const ITriggerBusList& buses, TriggerTableSpan table,
                              int& count, std::span<char, kTriggerTextSize> text, CString& error)
{
    const std::vector<TriggerStateStep> steps = CompilerSteps(model, buses);
    CStateMachineCompiler compiler(buses);
    // Both forms are made aside, so that a program whose text does not fit leaves the records too.
    auto records = std::make_unique<std::array<TriggerStep, kTriggerTableSize>>();
    auto script = std::make_unique<std::array<char, kTriggerTextSize>>();
    const int compiled = compiler.CompileStateMachine(steps, *records);
    // The text is not tried once the records have failed, so the error read below belongs to the
    // stage that stopped.
    if (compiled == 0 || !compiler.AssembleStepScript(steps, *script)) {
        error = compiler.GetLastError();
        VYN_TRACE("triggeredit", "state machine of %d steps not compiled: %s", model.GetStepCount(), error.GetString());
        return FALSE;
    }
    std::copy(records->begin(), records->end(), table.begin());
    std::copy(script->begin(), script->end(), text.begin());
    count = compiled;
    error.Empty();
    return TRUE;
}
