#pragma once
// The state-machine trigger editor's data: its steps, each with one or two condition rows joined
// by AND or OR and a then and an else branch. The editor's dialogs show this model; the rules
// between a step's two rows, the step numbering and the target lists live here so that they hold
// without any window.
#include <vector>

#include "ChannelMask.h"
#include "platform/core/CString.h"
#include "trigger/StateMachineCompiler.h"

inline constexpr int kConditionKindCount = 5;  // bus, signal, counter, timer, any condition
inline constexpr int kMaxStepConditionRows = 2;
inline constexpr int kNoChoice = -1;  // a combo with nothing chosen (a row with no bus)

// Operators of the operator combo per kind (bus: "=" ... "Is Changed"; signal: "=", "Goes").
inline constexpr int kBusOperatorChoices = 9;
inline constexpr int kSignalOperatorChoices = 2;

// One condition row. nameIndex is the name-or-comparison combo: the bus's index in the working
// bus list (bus rows), the entry of the signal list (signal rows), or ">=" 0 / "<" 1 (counter
// and timer rows). A new row starts at the first entry, the document's first bus, so that a
// value typed at once makes a trigger; kNoChoice is a row whose bus was deleted.
struct StateConditionRow {
    int kind = kConditionBus;
    int nameIndex = 0;
    int operatorIndex = 0;
    int levelIndex = 0;
    ChannelMask value1;
    ChannelMask value2;
    CString text1;  // what the two value edits hold
    CString text2;
    // Shown state, not stored: a second row behind "bus = value AND" may only test "=".
    bool restricted = false;
    unsigned kindChoices = (1u << kConditionKindCount) - 1;  // bit k: kind k is offered

    bool OffersKind(int k) const { return (kindChoices & (1u << k)) != 0; }
};

// The then or else branch: target kind (none, capture, stop), the step to go to, counter and
// timer actions. targetStep is kNoChoice until a step is chosen.
struct StateActionRow {
    int targetKind = kTargetStep;
    int targetStep = 0;
    int counterAction = kCounterNone;
    int timerAction = kTimerNone;
};

struct StateStep {
    std::vector<StateConditionRow> rows{StateConditionRow{}};
    int joinIndex = 0;  // 0 AND, 1 OR
    StateActionRow thenRow;
    StateActionRow elseRow;
};

// Operators the row's operator combo offers for its kind and restricted flag (0 for counter,
// timer and any condition, whose comparison sits in the name combo or which have none).
int OperatorChoiceCount(const StateConditionRow& row);

class CStateMachineModel {
public:
    // A new editor: one step whose two targets are step 0.
    CStateMachineModel();

    int GetStepCount() const { return static_cast<int>(m_steps.size()); }
    const std::vector<StateStep>& Steps() const { return m_steps; }
    StateStep& Step(int index) { return m_steps.at(static_cast<size_t>(index)); }
    const StateStep& Step(int index) const { return m_steps.at(static_cast<size_t>(index)); }

    // Entries of every target list: one "Step %d" for each number 0 to the step count.
    int TargetEntryCount() const { return GetStepCount() + 1; }

    // A new step after index, both targets the new step's index; renumbers.
    void InsertStepAfter(int index);
    // Refused (FALSE) for the only step; renumbers.
    BOOL DeleteStep(int index);

    // "+": a second condition row; FALSE when the step has two already.
    BOOL AddConditionRow(int step);
    // "-": refused when the step has fewer than two rows.
    BOOL RemoveConditionRow(int step, int row);

    // Changes that re-apply the step's row rules: the first row's kind or operator, the joining
    // choice. Changing the second row does not.
    void SetRowKind(int step, int row, int kind);
    void SetRowOperator(int step, int row, int operatorIndex);
    void SetJoin(int step, int joinIndex);

    // The user chose a target entry. The last entry (a step that does not exist yet) inserts a
    // new step after this one.
    void ChooseTarget(int step, bool thenBranch, int entry);

    // Reads the two value edits into the row: both shown edits must hold numbers. Returns 0, or
    // the number (1 or 2) of the edit that does not, the row then keeping its earlier values.
    int SaveRowValues(int step, int row, const char* text1, const char* text2);

    // Re-applies every step's row rules and numbering (after loading).
    void Refresh();

    // For the archive: replaces all steps (at least one).
    void ReplaceSteps(std::vector<StateStep> steps);

private:
    void ApplyRowRules(StateStep& step);
    void Renumber();

    std::vector<StateStep> m_steps;
};

// Whether a row shows its first and second value edit.
bool ShowsValue1(const StateConditionRow& row);
bool ShowsValue2(const StateConditionRow& row);
