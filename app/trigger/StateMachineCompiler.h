#pragma once
// The advanced trigger: the steps of the state-machine editor compiled into TriggerStep records
// (one per step) and into trigger-language text.
#include <span>
#include <vector>

#include "TriggerStep.h"
#include "platform/core/CString.h"
#include "trigger/TriggerBusList.h"
#include "trigger/TriggerRecords.h"

enum TriggerConditionKind {
    kConditionBus = 0,
    kConditionSignal = 1,
    kConditionCounter = 2,
    kConditionTimer = 3,
    kConditionAny = 4
};

// Operator indexes of a bus condition row: "=", ">", "<", ">=", "<=", "!=", "Is In", "Is Out",
// "Is Changed"; of a signal row: "=", "Goes".
enum BusConditionOperator { kBusEqual = 0, kBusNotEqual = 5, kBusInRange = 6, kBusOutOfRange = 7, kBusChanged = 8 };
enum SignalConditionOperator { kSignalIs = 0, kSignalGoes = 1 };

// One condition row of a step.
struct TriggerConditionRow {
    int kind = kConditionBus;
    CString name;           // the bus (bus rows) or the signal: a one-channel bus or "name[k]"
    int operatorIndex = 0;  // BusConditionOperator or SignalConditionOperator
    int levelIndex = 0;     // signal rows: 0 low, 1 high
    int compareIndex = 0;   // counter and timer rows: 0 ">=", 1 "<"
    ChannelMask value1;     // bus value, or the counter value, or the timer value in ns
    ChannelMask value2;     // the other end of "Is In" and "Is Out"
};

// The then or else branch of a step.
struct TriggerActionRow {
    int targetKind = kTargetStep;      // TriggerTargetKind
    int counterAction = kCounterNone;  // TriggerCounterAction
    int timerAction = kTimerNone;      // TriggerTimerAction
    int targetStep = 0;
};

// One step: one or two condition rows joined by AND or OR, and its two branches.
struct TriggerStateStep {
    std::vector<TriggerConditionRow> conditions;
    bool joinOr = false;
    TriggerActionRow thenRow;
    TriggerActionRow elseRow;
};

// The compiler's refusals among the program's strings (a language file replaces their texts). %d
// are the step (numbered as the editor shows it, from 0) and the condition row (from 1).
inline constexpr UINT IDS_STATE_BAD_ACTION = 62240;       // step
inline constexpr UINT IDS_STATE_BAD_CONDITION = 62241;    // step, row
inline constexpr UINT IDS_STATE_CONDITION_COUNT = 62242;  // step
inline constexpr UINT IDS_STATE_NO_NAME_CHOSEN = 62243;   // step, row
inline constexpr UINT IDS_STATE_NO_SUCH_NAME = 62244;     // step, row, the name
inline constexpr UINT IDS_STATE_TOO_MANY_STEPS = 62245;   // steps, the most the table takes
inline constexpr UINT IDS_STATE_TEXT_TOO_LONG = 62246;    // the most characters
void RegisterStateMachineCompilerStrings();

class CStateMachineCompiler {
public:
    explicit CStateMachineCompiler(const ITriggerBusList& buses);

    // One record per step at the step's index, ProgramType 0x2000 in the first; returns the
    // number of steps. 0, writing nothing, when a step cannot be compiled or there are more steps
    // than the table holds (GetLastError tells why).
    int CompileStateMachine(std::span<const TriggerStateStep> steps, TriggerTableSpan table);

    // "step0:if(...){...}else{...}\r\nstep1:..." into text. FALSE, leaving text as it was, when a
    // step cannot be written or the text would not fit.
    BOOL AssembleStepScript(std::span<const TriggerStateStep> steps, std::span<char, kTriggerTextSize> text);

    // The record of one step; only the first condition row reaches it (the second one and the
    // AND/OR choice exist in the text alone).
    BOOL CompileStep(const TriggerStateStep& step, TriggerStep& record);

    // "if(condition){then}else{else}\r\n" of one step.
    BOOL BuildStepScript(const TriggerStateStep& step, CString& text);

    // Why the last call refused, in the program's language.
    const CString& GetLastError() const { return m_error; }

private:
    bool CheckStep(const TriggerStateStep& step);
    bool CheckCondition(const TriggerConditionRow& row, int rowNumber);
    bool CheckAction(const TriggerActionRow& row);
    bool ResolveRowMask(const TriggerConditionRow& row, int rowNumber, ChannelMask& mask);
    bool ConditionText(const TriggerConditionRow& row, int rowNumber, CString& text);

    const ITriggerBusList& m_buses;
    CString m_error;
    int m_stepIndex = 0;  // the step being compiled, for the refusal texts
};
