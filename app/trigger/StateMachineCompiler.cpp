/*
 * Turns a list of steps, each made of condition rows and two action rows, into binary trigger
 * records or into trigger-language text. Both paths run the same checks on a step before using its
 * numbers, which keeps the later array lookups and narrowing casts in range. The two whole-program
 * methods clear the error, set the current step index before each step and stop at the first
 * refusal, so the message names the step that failed. Names are looked up in the bus list again at
 * each use, and the caller's table or text is written only after the last step has passed.
 */
#include "trigger/StateMachineCompiler.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/Resources.h"
#include "trigger/TriggerScript.h"

namespace {

constexpr int kAllChannels = static_cast<int>(ChannelMask::kChannels);
constexpr int kMaxConditionRows = 2;
// Six plain comparisons plus in range, out of range and changed. kBusOperatorText holds only the
// six, so the other three must be branched off before it is indexed.
constexpr int kBusOperatorCount = 9;
constexpr int kSignalOperatorCount = 2;
constexpr int kLevelCount = 2;
constexpr int kCompareCount = 2;
constexpr int kActionCount = 4;  // none and three actions, for the counter and the timer
constexpr int kTargetKindCount = 3;
constexpr ULONGLONG kNanosecondsPerTick = 10;

// The six plain comparisons of a bus row, as the text writes them; the record's operator code is
// the index plus 2 (kOpEqual ... kOpNotEqual).
constexpr const char* kBusOperatorText[] = {"==", ">", "<", ">=", "<=", "!="};
// Indexed by the row's action number, which MakeBranch also stores unchanged in the record, so the
// order here must follow the record's action codes. Entry 0 is no action.
constexpr const char* kCounterActionText[] = {"", "counter[0].inc;", "counter[0].des;", "counter[0].clear;"};
constexpr const char* kTimerActionText[] = {"", "timer[0].start;", "timer[0].stop;", "timer[0].clear;"};

bool InRange(int value, int count) { return value >= 0 && value < count; }

// A refusal in the program's language: the built-in (Chinese) text, or what the language file
// puts in its place.
CString RefusalText(UINT id)
{
    // The texts must be registered before the lookup; after the first call this does nothing.
    RegisterStateMachineCompilerStrings();
    return LoadModuleString(id);
}

// The timer is entered in nanoseconds and counts ticks of 10 ns; a started tick counts whole.
DWORD NanosecondsToTicks(DWORD nanoseconds)
{
    // The 64-bit constant widens the sum, so adding 9 cannot wrap near the DWORD maximum. 25 ns
    // gives 34 / 10 = 3 ticks, and 0 stays 0.
    return static_cast<DWORD>((nanoseconds + kNanosecondsPerTick - 1) / kNanosecondsPerTick);
}

// Must pair the indexes with the same operators as CountOperatorText, or the record and the text
// would compare differently.
WORD CountOperator(int compareIndex) { return compareIndex == 0 ? kOpGreaterEqual : kOpLess; }
const char* CountOperatorText(int compareIndex) { return compareIndex == 0 ? ">=" : "<"; }

// CheckAction has to pass first: it bounds the three numbers, so the casts to BYTE lose nothing.
// The target step is not part of the branch and goes to SetThen or SetElse separately.
TriggerBranch MakeBranch(const TriggerActionRow& row)
{
    return TriggerBranch{.timer = static_cast<BYTE>(row.timerAction),
                         .counter = static_cast<BYTE>(row.counterAction),
                         .target = static_cast<BYTE>(row.targetKind)};
}

// Counter action 1, no timer action and a jump to step 3 give "counter[0].inc; goto step3;". The
// step number is ignored for the other target kinds.
CString BranchText(const TriggerActionRow& row)
{
    CString text;
    text.Format("%s %s", kCounterActionText[row.counterAction], kTimerActionText[row.timerAction]);
    // Capture and stop both leave the program through its trigger.
    if (row.targetKind == kTargetStep)
        text.AppendFormat("goto step%d;", row.targetStep);
    else
        text += "goto trigger;";
    return text;
}

}  // namespace

void RegisterStateMachineCompilerStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Arguments are filled in by position, so a replacement text must keep the order and types
        // used here: step, then row number, then name.
        vyn::ui::RegisterStrings(
            AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
            {
                {IDS_STATE_BAD_ACTION, "高级触发：Step %d 的分支有无法执行的动作或目标步骤。"},
                {IDS_STATE_BAD_CONDITION, "高级触发：Step %d 的第 %d 个条件的类型或运算符无效。"},
                {IDS_STATE_CONDITION_COUNT, "高级触发：Step %d 须有一个或两个条件。"},
                {IDS_STATE_NO_NAME_CHOSEN, "高级触发：Step %d 的第 %d 个条件没有选择总线或信号，请选择一个。"},
                {IDS_STATE_NO_SUCH_NAME,
                 "高级触发：Step %d 的第 %d 个条件所选的“%s”不是总线页中的总线或信号，请另选一个。"},
                {IDS_STATE_TOO_MANY_STEPS, "高级触发：程序有 %d 步，触发表最多容纳 %d 步。"},
                {IDS_STATE_TEXT_TOO_LONG, "高级触发：程序的触发文本超过 %d 个字符，请减少步骤或条件。"},
            });
    });
}

CStateMachineCompiler::CStateMachineCompiler(const ITriggerBusList& buses) : m_buses(buses) {}

// The target step is checked even when the branch does not jump, because CompileStep passes it on
// either way.
bool CStateMachineCompiler::CheckAction(const TriggerActionRow& row)
{
    if (InRange(row.targetKind, kTargetKindCount) && InRange(row.counterAction, kActionCount) &&
        InRange(row.timerAction, kActionCount) && InRange(row.targetStep, kTriggerTableSize))
        return true;
    m_error.Format(RefusalText(IDS_STATE_BAD_ACTION), m_stepIndex);
    return false;
}

bool CStateMachineCompiler::CheckCondition(const TriggerConditionRow& row, int rowNumber)
{
    // Stays false for an unknown kind, which is thereby refused. Each kind checks just the indexes
    // it uses, so the row's other fields may hold anything.
    bool valid = false;
    switch (row.kind) {
    case kConditionBus: valid = InRange(row.operatorIndex, kBusOperatorCount); break;
    case kConditionSignal:
        valid = InRange(row.operatorIndex, kSignalOperatorCount) && InRange(row.levelIndex, kLevelCount);
        break;
    case kConditionCounter:
    case kConditionTimer: valid = InRange(row.compareIndex, kCompareCount); break;
    case kConditionAny: valid = true; break;
    default: break;
    }
    if (!valid) {
        m_error.Format(RefusalText(IDS_STATE_BAD_CONDITION), m_stepIndex, rowNumber);
        return false;
    }
    // Every row's bus must exist, the second one's too, so that the records and the text agree.
    ChannelMask mask;
    // Kinds without a name pass at once. For the others the mask is thrown away; only the lookup's
    // success, or the error it sets, matters here.
    return (row.kind != kConditionBus && row.kind != kConditionSignal) || ResolveRowMask(row, rowNumber, mask);
}

bool CStateMachineCompiler::CheckStep(const TriggerStateStep& step)
{
    const int rows = static_cast<int>(step.conditions.size());
    // An empty list has to be refused here, since CompileStep and BuildStepScript take the first
    // row without looking again.
    if (rows < 1 || rows > kMaxConditionRows) {
        m_error.Format(RefusalText(IDS_STATE_CONDITION_COUNT), m_stepIndex);
        return false;
    }
    for (int r = 0; r < rows; ++r) {
        // Row numbers in messages start at 1, while step numbers start at 0 like the step labels
        // in the text.
        if (!CheckCondition(step.conditions[static_cast<size_t>(r)], r + 1)) return false;
    }
    return CheckAction(step.thenRow) && CheckAction(step.elseRow);
}

bool CStateMachineCompiler::ResolveRowMask(const TriggerConditionRow& row, int rowNumber, ChannelMask& mask)
{
    if (ResolveBusMask(m_buses, row.name, mask)) return true;
    // An empty name is a row whose box shows nothing: the document has no bus, or the row's bus
    // was deleted.
    if (row.name.IsEmpty())
        m_error.Format(RefusalText(IDS_STATE_NO_NAME_CHOSEN), m_stepIndex, rowNumber);
    else
        m_error.Format(RefusalText(IDS_STATE_NO_SUCH_NAME), m_stepIndex, rowNumber, row.name.GetString());
    return false;
}

// Builds the record in a local copy and assigns it at the end, so a refused step leaves the
// caller's record unchanged.
BOOL CStateMachineCompiler::CompileStep(const TriggerStateStep& step, TriggerStep& record)
{
    if (!CheckStep(step)) return FALSE;
    const TriggerConditionRow& row = step.conditions.front();
    TriggerStep out{};
    TriggerCondition condition;
    switch (row.kind) {
    case kConditionBus:
        // The mask must be known before the values, which are unpacked against it.
        if (!ResolveRowMask(row, 1, out.Mask)) return FALSE;
        out.Value = UnpackMaskedBits(row.value1, out.Mask, kAllChannels);
        if (row.operatorIndex == kBusInRange) {
            // value1 <= bus <= value2
            out.Value2 = UnpackMaskedBits(row.value2, out.Mask, kAllChannels);
            condition.op1 = kOpGreaterEqual;
            condition.op2 = kOpLessEqual;
            condition.rangeAnd = true;
        } else if (row.operatorIndex == kBusOutOfRange) {
            // bus < value1 or bus > value2
            out.Value2 = UnpackMaskedBits(row.value2, out.Mask, kAllChannels);
            // With 10 and 20, a bus at 5 passes the first test and one at 25 the second. No value
            // passes both, so rangeAnd is not set.
            condition.op1 = kOpLess;
            condition.op2 = kOpGreater;
        } else if (row.operatorIndex == kBusChanged) {
            // The comparison holds for every value, which leaves the edge flag alone to decide.
            condition.op1 = kOpAlways;
            condition.edge = true;
        } else {
            // Relies on the operator codes running in the order of kBusOperatorText: index 3,
            // ">=", becomes 2 + 3 = 5.
            condition.op1 = static_cast<WORD>(kOpEqual + row.operatorIndex);
        }
        break;
    case kConditionSignal:
        if (!ResolveRowMask(row, 1, out.Mask)) return FALSE;
        // The level index is itself the bit to compare, 1 for high and 0 for low. "Goes" keeps the
        // same comparison and adds the edge flag.
        out.Value = DepositBusValue(static_cast<DWORD>(row.levelIndex), out.Mask);
        condition.op1 = kOpEqual;
        condition.edge = row.operatorIndex == kSignalGoes;
        break;
    case kConditionCounter:
    case kConditionTimer:
        condition.countIsTimer = row.kind == kConditionTimer;
        // Reads countIsTimer, so that must be set first. A timer value of 1005 ns becomes 101
        // ticks; a counter value is taken as it is.
        out.Count = condition.countIsTimer ? NanosecondsToTicks(row.value1.Words[0]) : row.value1.Words[0];
        condition.countOp = CountOperator(row.compareIndex);
        break;
    default:  // any condition
        condition.op1 = kOpAlways;
        break;
    }
    SetCondition(out, condition);
    SetThen(out, step.thenRow.targetStep, MakeBranch(step.thenRow));
    SetElse(out, step.elseRow.targetStep, MakeBranch(step.elseRow));
    record = out;
    return TRUE;
}

int CStateMachineCompiler::CompileStateMachine(std::span<const TriggerStateStep> steps, TriggerTableSpan table)
{
    m_error.Empty();
    // Also keeps the copy below within the table.
    if (static_cast<int>(steps.size()) > kTriggerTableSize) {
        m_error.Format(RefusalText(IDS_STATE_TOO_MANY_STEPS), static_cast<int>(steps.size()), kTriggerTableSize);
        return 0;
    }
    // Compiled aside first, so that a step that fails leaves the table untouched.
    std::vector<TriggerStep> records(steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        m_stepIndex = static_cast<int>(i);
        if (!CompileStep(steps[i], records[i])) return 0;
    }
    // Clears the whole table, so no records of a longer earlier program remain: after five steps
    // are replaced by three, records 3 and 4 are zero.
    std::fill(table.begin(), table.end(), TriggerStep{});
    std::copy(records.begin(), records.end(), table.begin());
    // The first record alone carries the program type. An empty program has none, and returns 0
    // with the error empty, so a 0 by itself does not mean a refusal.
    if (!records.empty()) table[0].ProgramType = kTriggerStateMachine;
    return static_cast<int>(records.size());
}

// Writes the bus as the first word of its mask and the value as entered, not unpacked onto the
// channels: mask word 12 with "==" and 3 gives "bus[12] == 3".
bool CStateMachineCompiler::ConditionText(const TriggerConditionRow& row, int rowNumber, CString& text)
{
    const DWORD value1 = row.value1.Words[0];
    const DWORD value2 = row.value2.Words[0];
    ChannelMask mask;
    switch (row.kind) {
    case kConditionBus: {
        if (!ResolveRowMask(row, rowNumber, mask)) return false;
        const DWORD bus = mask.Words[0];
        if (row.operatorIndex == kBusInRange)
            text.Format("bus[%u] >= %u&&bus[%u] <= %u", bus, value1, bus, value2);
        else if (row.operatorIndex == kBusOutOfRange)
            text.Format("bus[%u] < %u||bus[%u] > %u", bus, value1, bus, value2);
        else if (row.operatorIndex == kBusChanged)
            text.Format("bus[%u] changed", bus);
        else
            text.Format("bus[%u] %s %u", bus, kBusOperatorText[row.operatorIndex], value1);
        return true;
    }
    case kConditionSignal:
        if (!ResolveRowMask(row, rowNumber, mask)) return false;
        text.Format("bus[%u] %s %s", mask.Words[0],
                    row.operatorIndex == kSignalGoes ? "goes" : "==", row.levelIndex == 1 ? "high" : "low");
        return true;
    case kConditionCounter: text.Format("counter[0] %s %u", CountOperatorText(row.compareIndex), value1); return true;
    // Keeps the nanoseconds as entered; rounding to ticks happens only in the record, so 25 ns
    // stays 25 here.
    case kConditionTimer: text.Format("timer[0] %s %u ns", CountOperatorText(row.compareIndex), value1); return true;
    default: text = "true"; return true;
    }
}

BOOL CStateMachineCompiler::BuildStepScript(const TriggerStateStep& step, CString& text)
{
    // Must come before the text is made, because ConditionText and BranchText use the row's
    // numbers as array indexes unchecked.
    if (!CheckStep(step)) return FALSE;
    CString condition;
    if (!ConditionText(step.conditions[0], 1, condition)) return FALSE;
    if (step.conditions.size() == kMaxConditionRows) {
        CString second;
        if (!ConditionText(step.conditions[1], 2, second)) return FALSE;
        CString joined;
        // Formatted into a separate string because condition is itself one of the arguments being
        // read.
        joined.Format("%s %s %s", condition.GetString(), step.joinOr ? "||" : "&&", second.GetString());
        condition = joined;
    }
    text.Format(kStepBodyFormat, condition.GetString(), BranchText(step.thenRow).GetString(),
                BranchText(step.elseRow).GetString());
    return TRUE;
}

BOOL CStateMachineCompiler::AssembleStepScript(std::span<const TriggerStateStep> steps,
                                               std::span<char, kTriggerTextSize> text)
{
    m_error.Empty();
    if (static_cast<int>(steps.size()) > kTriggerTableSize) {
        m_error.Format(RefusalText(IDS_STATE_TOO_MANY_STEPS), static_cast<int>(steps.size()), kTriggerTableSize);
        return FALSE;
    }
    CString script;
    for (size_t k = 0; k < steps.size(); ++k) {
        CString body;
        m_stepIndex = static_cast<int>(k);
        if (!BuildStepScript(steps[k], body)) return FALSE;
        // The label is the step's index, the same numbering BranchText uses, so "goto step2" leads
        // to the third step.
        script.AppendFormat(kStepLabelFormat, static_cast<int>(k), body.GetString());
    }
    // Stored once, after the last step, so a refused step leaves the caller's buffer alone. The
    // limit in the message is one below the buffer size, leaving room for the terminating null.
    if (!StoreTriggerText(script, text)) {
        m_error.Format(RefusalText(IDS_STATE_TEXT_TOO_LONG), kTriggerTextSize - 1);
        return FALSE;
    }
    return TRUE;
}
