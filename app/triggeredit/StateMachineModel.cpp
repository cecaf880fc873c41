/*
 * Holds the steps and restores their rules after changes that can break them. Editing the first
 * row or the join limits what the second row may test, and a second row that no longer fits is
 * moved to an allowed kind or operator. Inserting or deleting steps brings targets back within the
 * target list. Targets are plain numbers, not links, so they do not shift along with the steps
 * they named.
 */
#include "triggeredit/StateMachineModel.h"

#include "trigger/TriggerNumbers.h"

namespace {

constexpr unsigned KindBit(int kind) { return 1u << kind; }
constexpr unsigned kAllKinds = (1u << kConditionKindCount) - 1;

bool IsBusOrSignal(int kind) { return kind == kConditionBus || kind == kConditionSignal; }
bool IsCounterOrTimer(int kind) { return kind == kConditionCounter || kind == kConditionTimer; }

// A new kind starts at the first entry of its name combo: the first bus or signal of the
// document, or ">=" for counters and timers; any condition has no name combo.
void SetKind(StateConditionRow& row, int kind)
{
    row.kind = kind;
    row.nameIndex = kind == kConditionAny ? kNoChoice : 0;
    row.operatorIndex = 0;
}

// A row whose kind is no longer offered falls to the first kind that is, so the kind combo never
// shows a kind the rules forbid.
void KeepOfferedKind(StateConditionRow& row)
{
    if (row.OffersKind(row.kind)) return;
    for (int kind = 0; kind < kConditionKindCount; ++kind) {
        if (row.OffersKind(kind)) {
            SetKind(row, kind);
            return;
        }
    }
}

void KeepOfferedOperator(StateConditionRow& row)
{
    // Kinds without operators have a count of 0, so they end at 0 here too.
    if (row.operatorIndex >= OperatorChoiceCount(row)) row.operatorIndex = 0;
}

// The previous choice stays, moves to the last entry when beyond it, and becomes the last but
// one (the last existing step) when none was made.
void RenumberTarget(StateActionRow& row, int stepCount)
{
    // An archive may hold no choice; loading turns it into the last existing step, so with 3 steps
    // it becomes 2, while a target of 4 becomes 3.
    if (row.targetStep == kNoChoice)
        row.targetStep = stepCount - 1;
    else if (row.targetStep > stepCount)
        row.targetStep = stepCount;
}

bool ReadEdit(const char* text, ChannelMask& value)
{
    DWORD number = 0;
    if (!ParseNumber(text, number)) return false;
    // Clears the whole mask first, so that no bits of a wider earlier value stay beside the new
    // lowest word.
    value = ChannelMask{};
    value.Words[0] = number;
    return true;
}

}  // namespace

int OperatorChoiceCount(const StateConditionRow& row)
{
    switch (row.kind) {
    case kConditionBus: return row.restricted ? 1 : kBusOperatorChoices;
    case kConditionSignal: return row.restricted ? 1 : kSignalOperatorChoices;
    default: return 0;
    }
}

bool ShowsValue1(const StateConditionRow& row)
{
    if (row.kind == kConditionBus) return row.operatorIndex != kBusChanged;
    return IsCounterOrTimer(row.kind);
}

bool ShowsValue2(const StateConditionRow& row)
{
    return row.kind == kConditionBus && (row.operatorIndex == kBusInRange || row.operatorIndex == kBusOutOfRange);
}

CStateMachineModel::CStateMachineModel() : m_steps(1) {}

void CStateMachineModel::InsertStepAfter(int index)
{
    const int newIndex = index + 1;
    StateStep step;
    step.thenRow.targetStep = newIndex;
    step.elseRow.targetStep = newIndex;
    m_steps.insert(m_steps.begin() + newIndex, std::move(step));
    // Inserting after step 0 leaves another step's target of 1 at 1, which now means the new step.
    Renumber();
}

BOOL CStateMachineModel::DeleteStep(int index)
{
    if (GetStepCount() < 2) return FALSE;
    m_steps.erase(m_steps.begin() + index);
    Renumber();
    return TRUE;
}

BOOL CStateMachineModel::AddConditionRow(int step)
{
    StateStep& s = Step(step);
    if (static_cast<int>(s.rows.size()) >= kMaxStepConditionRows) return FALSE;
    s.rows.emplace_back();
    ApplyRowRules(s);
    return TRUE;
}

BOOL CStateMachineModel::RemoveConditionRow(int step, int row)
{
    StateStep& s = Step(step);
    if (s.rows.size() < 2) return FALSE;
    // When the first row goes, the second takes its place, and the rules below lift its limits.
    s.rows.erase(s.rows.begin() + row);
    ApplyRowRules(s);
    return TRUE;
}

void CStateMachineModel::SetRowKind(int step, int row, int kind)
{
    StateConditionRow& r = Step(step).rows.at(static_cast<size_t>(row));
    // Choosing the same kind again must not reset the name and operator.
    if (r.kind == kind) return;
    SetKind(r, kind);
    if (row == 0) ApplyRowRules(Step(step));
}

void CStateMachineModel::SetRowOperator(int step, int row, int operatorIndex)
{
    StateConditionRow& r = Step(step).rows.at(static_cast<size_t>(row));
    r.operatorIndex = operatorIndex;
    KeepOfferedOperator(r);
    if (row == 0) ApplyRowRules(Step(step));
}

void CStateMachineModel::SetJoin(int step, int joinIndex)
{
    Step(step).joinIndex = joinIndex;
    ApplyRowRules(Step(step));
}

void CStateMachineModel::ChooseTarget(int step, bool thenBranch, int entry)
{
    StateActionRow& row = thenBranch ? Step(step).thenRow : Step(step).elseRow;
    // Set before the insertion, which may move the steps in memory and leave row dangling.
    row.targetStep = entry;
    if (entry == GetStepCount()) InsertStepAfter(step);
}

int CStateMachineModel::SaveRowValues(int step, int row, const char* text1, const char* text2)
{
    StateConditionRow& r = Step(step).rows.at(static_cast<size_t>(row));
    // Works on copies so that a bad second edit leaves the first value unchanged too; a hidden
    // edit is not parsed and its value stays.
    ChannelMask value1 = r.value1;
    ChannelMask value2 = r.value2;
    if (ShowsValue1(r) && !ReadEdit(text1, value1)) return 1;
    if (ShowsValue2(r) && !ReadEdit(text2, value2)) return 2;
    r.value1 = value1;
    r.value2 = value2;
    r.text1 = text1;
    r.text2 = text2;
    return 0;
}

void CStateMachineModel::Refresh()
{
    for (StateStep& step : m_steps)
        ApplyRowRules(step);
    Renumber();
}

void CStateMachineModel::ReplaceSteps(std::vector<StateStep> steps)
{
    m_steps = std::move(steps);
    if (m_steps.empty()) m_steps.resize(1);
    Refresh();
}

// Needs at least one row. A lone row may be of any kind. With two, a first row testing "=" and
// joined by AND ties the second to "="; any other bus or signal test bars both those kinds from
// the second, and a counter or timer bars counters and timers. A first row of any condition bars
// no kind.
void CStateMachineModel::ApplyRowRules(StateStep& step)
{
    StateConditionRow& first = step.rows.front();
    if (step.rows.size() == 1) {
        first.restricted = false;
        first.kindChoices = kAllKinds;
        return;
    }
    StateConditionRow& second = step.rows[1];
    second.kindChoices = kAllKinds;
    if (IsBusOrSignal(first.kind) && first.operatorIndex == kBusEqual && step.joinIndex == 0)
        second.restricted = true;
    else if (IsBusOrSignal(first.kind))
        second.kindChoices &= ~(KindBit(kConditionBus) | KindBit(kConditionSignal));
    else if (IsCounterOrTimer(first.kind))
        second.kindChoices &= ~(KindBit(kConditionCounter) | KindBit(kConditionTimer));
    // The kind comes first, because the number of operators depends on it and a new kind resets
    // the operator.
    KeepOfferedKind(second);
    KeepOfferedOperator(second);
}

void CStateMachineModel::Renumber()
{
    const int count = GetStepCount();
    for (StateStep& step : m_steps) {
        RenumberTarget(step.thenRow, count);
        RenumberTarget(step.elseRow, count);
    }
}
