/*
 * Compiles state machine programs, made of steps with one or two conditions and two branches, into
 * trigger records and script text. Small helpers build the rows; the tests then check whole
 * programs, single conditions, single branches, refusals and the size limits. Records and text are
 * made by separate calls and do not carry the same content: a record holds just the first
 * condition of its step, while the text holds both. A refusal must leave the caller's table and
 * text alone and explain itself in the program's language.
 */
#include <gtest/gtest.h>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Resources.h"
#include "trigger/StateMachineCompiler.h"
#include "trigger/tests/TriggerTestSupport.h"

namespace {

using namespace bits;

// The English texts of the trigger editor, the compiler's refusals among them.
constexpr const char* kTriggerEnglishFile = VYN_SOURCE_DIR "/app/triggeredit/English.lang";

const FakeBusList& Buses()
{
    static const FakeBusList buses{{"D", Channels({4, 5, 6, 7})}, {"C", Channels({0})}};
    return buses;
}

// Sets the kind and leaves the other fields at their defaults; the helpers below add what their
// kind needs.
TriggerConditionRow Row(int kind)
{
    TriggerConditionRow row;
    row.kind = kind;
    return row;
}
// op is the index of the operator in the editor's order, 0 for == up to 8 for "changed". value2
// matters for the two range operators, 6 and 7. Values are given as read on the bus, and the
// compiler moves them to the bus's channels: 5 on D becomes 80.
TriggerConditionRow BusRow(int op, DWORD value1, DWORD value2 = 0, const char* name = "D")
{
    TriggerConditionRow row = Row(kConditionBus);
    row.name = name;
    row.operatorIndex = op;
    row.value1 = Word0(value1);
    row.value2 = Word0(value2);
    return row;
}
// op 0 compares the level and op 1 waits for an edge; level 0 is low and 1 is high.
TriggerConditionRow SignalRow(const char* name, int op, int level)
{
    TriggerConditionRow row = Row(kConditionSignal);
    row.name = name;
    row.operatorIndex = op;
    row.levelIndex = level;
    return row;
}
// Serves counter and timer conditions alike: compare 0 means >= and 1 means <. The value is a
// number of events for the counter and nanoseconds for the timer.
TriggerConditionRow CountRow(int kind, int compare, DWORD value)
{
    TriggerConditionRow row = Row(kind);
    row.compareIndex = compare;
    row.value1 = Word0(value);
    return row;
}
// The step comes first because most rows simply jump; the kind is last, needed just for branches
// that capture or stop.
TriggerActionRow Goto(int step, int counter = kCounterNone, int timer = kTimerNone, int kind = kTargetStep)
{
    return {.targetKind = kind, .counterAction = counter, .timerAction = timer, .targetStep = step};
}
TriggerStateStep Step(std::vector<TriggerConditionRow> rows, TriggerActionRow thenRow, TriggerActionRow elseRow,
                      bool joinOr = false)
{
    return {.conditions = std::move(rows), .joinOr = joinOr, .thenRow = thenRow, .elseRow = elseRow};
}

TEST(StateMachineCompiler, TwoStepsWithTwoConditionsAndElseBranches)
{
    // Step 0 joins its conditions with "and", step 1 with "or", so the text must show && in one
    // and || in the other. The signal condition and the counter condition come second in their
    // steps and therefore appear in the text but not in the records. The timer's 1000 ns become a
    // count of 100 there, while the text keeps 1000 ns.
    const std::vector<TriggerStateStep> steps = {
        Step({BusRow(0, 5), SignalRow("C", 1, 1)}, Goto(1, kCounterIncrement, kTimerStart), Goto(0)),
        Step({CountRow(kConditionTimer, 0, 1000), CountRow(kConditionCounter, 1, 3)},
             Goto(1, kCounterNone, kTimerNone, kTargetCapture), Goto(0, kCounterNone, kTimerClear), true),
    };
    CStateMachineCompiler compiler(Buses());
    TestTable table = GarbageTable();
    ASSERT_EQ(compiler.CompileStateMachine(steps, table), 2);
    // Only the first condition of a step reaches its record; the timer counts 10 ns ticks.
    ExpectSteps(table, {
                           {240, 80, 0, 0, Op1(2), 1, kCountsUp | kStartsTimer, 0, 0},
                           {0, 0, 0, 100, CountOp(5) | kTimer, 1, kCapture, 0, kClearsTimer},
                       });
    // The type is stored in the first record and stands for the whole program.
    EXPECT_EQ(table[0].ProgramType, kTriggerStateMachine);
    EXPECT_EQ(table[1].ProgramType, 0);

    std::array<char, kTriggerTextSize> text{};
    ASSERT_TRUE(compiler.AssembleStepScript(steps, text));
    EXPECT_STREQ(
        text.data(),
        "step0:if(bus[240] == 5 && bus[1] goes high){counter[0].inc; timer[0].start;goto step1;}"
        "else{ goto step0;}\r\n"
        "step1:if(timer[0] >= 1000 ns || counter[0] < 3){ goto trigger;}else{ timer[0].clear;goto step0;}\r\n");
}

TEST(StateMachineCompiler, EachConditionGivesItsRecordAndText)
{
    struct Case {
        TriggerConditionRow row;
        ExpectedStep record;  // branches: then step 0, else step 0, no actions
        const char* text;
    };
    // Inside the range, 2 to 9, needs both comparisons and so sets kRangeAnd, with 2 and 9 moved
    // to 32 and 144; outside it one comparison is enough and the flag is absent. D[1] is channel
    // 5, mask 32. Timer values are rounded up to 10 ns ticks: 15 ns gives 2, and 4294967295 ns
    // gives 429496730 without wrapping.
    const Case cases[] = {
        {BusRow(0, 5), {240, 80, 0, 0, Op1(2), 0, 0, 0, 0}, "bus[240] == 5"},
        {BusRow(1, 5), {240, 80, 0, 0, Op1(3), 0, 0, 0, 0}, "bus[240] > 5"},
        {BusRow(2, 5), {240, 80, 0, 0, Op1(4), 0, 0, 0, 0}, "bus[240] < 5"},
        {BusRow(3, 5), {240, 80, 0, 0, Op1(5), 0, 0, 0, 0}, "bus[240] >= 5"},
        {BusRow(4, 5), {240, 80, 0, 0, Op1(6), 0, 0, 0, 0}, "bus[240] <= 5"},
        {BusRow(5, 5), {240, 80, 0, 0, Op1(7), 0, 0, 0, 0}, "bus[240] != 5"},
        {BusRow(6, 2, 9), {240, 32, 144, 0, Op1(5) | Op2(6) | kRangeAnd, 0, 0, 0, 0}, "bus[240] >= 2&&bus[240] <= 9"},
        {BusRow(7, 2, 9), {240, 32, 144, 0, Op1(4) | Op2(3), 0, 0, 0, 0}, "bus[240] < 2||bus[240] > 9"},
        {BusRow(8, 0), {240, 0, 0, 0, Op1(1) | kEdge, 0, 0, 0, 0}, "bus[240] changed"},
        {SignalRow("C", 0, 0), {1, 0, 0, 0, Op1(2), 0, 0, 0, 0}, "bus[1] == low"},
        {SignalRow("C", 0, 1), {1, 1, 0, 0, Op1(2), 0, 0, 0, 0}, "bus[1] == high"},
        {SignalRow("D[1]", 1, 1), {32, 32, 0, 0, Op1(2) | kEdge, 0, 0, 0, 0}, "bus[32] goes high"},
        {CountRow(kConditionCounter, 0, 7), {0, 0, 0, 7, CountOp(5), 0, 0, 0, 0}, "counter[0] >= 7"},
        {CountRow(kConditionCounter, 1, 7), {0, 0, 0, 7, CountOp(4), 0, 0, 0, 0}, "counter[0] < 7"},
        {CountRow(kConditionTimer, 1, 15), {0, 0, 0, 2, CountOp(4) | kTimer, 0, 0, 0, 0}, "timer[0] < 15 ns"},
        {CountRow(kConditionTimer, 0, 0xFFFFFFFFu),
         {0, 0, 0, 429496730, CountOp(5) | kTimer, 0, 0, 0, 0},
         "timer[0] >= 4294967295 ns"},
        {Row(kConditionAny), {0, 0, 0, 0, Op1(1), 0, 0, 0, 0}, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStateMachineCompiler compiler(Buses());
        const TriggerStateStep step = Step({c.row}, Goto(0), Goto(0));
        TestTable table{};
        // CompileStep fills one record and leaves the program type alone; CompileStateMachine is
        // what marks the first record.
        ASSERT_TRUE(compiler.CompileStep(step, table[0]));
        ExpectSteps(table, {c.record});
        CString text;
        ASSERT_TRUE(compiler.BuildStepScript(step, text));
        EXPECT_STREQ(text.GetString(), (CString("if(") + c.text + "){ goto step0;}else{ goto step0;}\r\n").GetString());
    }
}

TEST(StateMachineCompiler, BranchesWriteTheirActionsAndTargets)
{
    struct Case {
        TriggerActionRow row;
        BYTE action;
        const char* text;
    };
    // The action byte packs three fields: the timer action in bits 0 and 1, the counter action
    // from bit 2, the target kind from bit 4. Counter clear with timer stop is (3 << 2) | 2 = 14,
    // and a stop target is 2 << 4 = 32. Stop and capture both read "goto trigger" in the text, so
    // the record alone tells them apart.
    const Case cases[] = {
        {Goto(3), 0, " goto step3;"},
        {Goto(2, kCounterDecrement), 2 << 2, "counter[0].des; goto step2;"},
        {Goto(2, kCounterClear, kTimerStop), (3 << 2) | 2, "counter[0].clear; timer[0].stop;goto step2;"},
        {Goto(0, kCounterNone, kTimerNone, kTargetStop), 2 << 4, " goto trigger;"},
        {Goto(255, kCounterNone, kTimerClear, kTargetCapture), kCapture | kClearsTimer,
         " timer[0].clear;goto trigger;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStateMachineCompiler compiler(Buses());
        const TriggerStateStep step = Step({Row(kConditionAny)}, c.row, Goto(0));
        TriggerStep record{};
        ASSERT_TRUE(compiler.CompileStep(step, record));
        // The target step is stored even when the branch captures or stops instead of jumping, as
        // the case with 255 shows.
        EXPECT_EQ(record.ThenStep, c.row.targetStep);
        EXPECT_EQ(record.ThenAction, c.action);
        CString text;
        ASSERT_TRUE(compiler.BuildStepScript(step, text));
        EXPECT_STREQ(text.GetString(), (CString("if(true){") + c.text + "}else{ goto step0;}\r\n").GetString());
    }
}

TEST(StateMachineCompiler, ThreeStepsMarkOnlyTheFirstRecord)
{
    const std::vector<TriggerStateStep> steps(3, Step({Row(kConditionAny)}, Goto(0), Goto(0)));
    CStateMachineCompiler compiler(Buses());
    TestTable table{};
    ASSERT_EQ(compiler.CompileStateMachine(steps, table), 3);
    // Written as a number so that a changed kTriggerStateMachine constant is noticed here.
    EXPECT_EQ(table[0].ProgramType, 0x2000);
    EXPECT_EQ(table[1].ProgramType, 0);
    EXPECT_EQ(table[2].ProgramType, 0);
}

// A refusal says which step and condition row, in the program's language: the built-in Chinese,
// or the English of the language file when the user chooses it.
TEST(StateMachineCompiler, BadStepsAreRefusedInTheProgramsLanguageWithoutTouchingTheTableOrText)
{
    struct Case {
        const char* name;
        std::vector<TriggerStateStep> steps;
        const char* chinese;  // a part of the refusal
        const char* english;
    };
    // Put in front of a faulty step, it shows that messages count steps from 0 and that a valid
    // start does not get into the table. The conditions of a step are counted from 1.
    const TriggerStateStep good = Step({BusRow(0, 1)}, Goto(1), Goto(0));
    // The second condition is checked as strictly as the first, although it never reaches a
    // record. Operator 9 is one past the last, and target 256 is one past the table, whose steps
    // run from 0 to 255. Both branches are checked: the negative action sits in the else row.
    const Case cases[] = {
        {"unknown bus",
         {good, Step({BusRow(0, 1, 0, "Q")}, Goto(0), Goto(0))},
         "Step 1 的第 1 个条件所选的“Q”不是",
         "Step 1, condition 1: \"Q\" is no bus or signal"},
        {"unknown signal in the second row",
         {Step({BusRow(0, 1), SignalRow("D[9]", 0, 1)}, Goto(0), Goto(0))},
         "Step 0 的第 2 个条件所选的“D[9]”",
         "Step 0, condition 2: \"D[9]\""},
        {"no bus chosen",
         {Step({BusRow(0, 1, 0, "")}, Goto(0), Goto(0))},
         "Step 0 的第 1 个条件没有选择总线或信号",
         "Step 0, condition 1 has no bus or signal chosen"},
        {"no condition", {Step({}, Goto(0), Goto(0))}, "Step 0 须有一个或两个条件", "Step 0 needs one or two"},
        {"three conditions",
         {good, Step({BusRow(0, 1), BusRow(0, 1), BusRow(0, 1)}, Goto(0), Goto(0))},
         "Step 1 须有一个或两个条件",
         "Step 1 needs one or two"},
        {"operator out of range",
         {Step({BusRow(9, 1)}, Goto(0), Goto(0))},
         "Step 0 的第 1 个条件的类型或运算符",
         "Step 0, condition 1 has a kind or an operator"},
        {"kind out of range",
         {Step({BusRow(0, 1), Row(5)}, Goto(0), Goto(0))},
         "Step 0 的第 2 个条件的类型",
         "Step 0, condition 2 has a kind"},
        {"level out of range", {Step({SignalRow("C", 0, 2)}, Goto(0), Goto(0))}, "运算符无效", "or an operator"},
        {"target beyond the table",
         {Step({BusRow(0, 1)}, Goto(256), Goto(0))},
         "Step 0 的分支",
         "a branch of Step 0 has an action or a target step"},
        {"negative action", {Step({BusRow(0, 1)}, Goto(0), Goto(0, -1))}, "无法执行的动作", "an action"},
        {"more steps than the table", std::vector<TriggerStateStep>(257, good), "程序有 257 步",
         "the program has 257 steps; the trigger table takes at most 256"},
    };
    const WORD language = vyn::ui::GetResourceLanguage();
    // Chinese has to come first, since the English texts stay loaded until they are cleared after
    // the loop.
    for (const bool english : {false, true}) {
        CString error;
        if (english) {
            ASSERT_TRUE(vyn::testkit::UseEnglishTexts(kTriggerEnglishFile, &error)) << error.GetString();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const char* expected = english ? c.english : c.chinese;
            CStateMachineCompiler compiler(Buses());
            TestTable table{};
            EXPECT_EQ(compiler.CompileStateMachine(c.steps, table), 0);
            EXPECT_NE(compiler.GetLastError().Find(expected), -1) << compiler.GetLastError().GetString();
            // Holds even where the first step was good: no record of a refused program may remain.
            ExpectSteps(table, {});
            std::array<char, kTriggerTextSize> text{};
            std::strcpy(text.data(), "previous");
            EXPECT_FALSE(compiler.AssembleStepScript(c.steps, text));
            EXPECT_NE(compiler.GetLastError().Find(expected), -1) << compiler.GetLastError().GetString();
            EXPECT_STREQ(text.data(), "previous");
        }
    }
    // Later tests expect the built-in texts and the language that was set before.
    vyn::ui::ClearLanguageOverrides(AfxGetInstanceHandle());
    vyn::ui::SetResourceLanguage(language);
}

TEST(StateMachineCompiler, TheLargestProgramFitsTheTableButItsTextMayNot)
{
    // 256 steps of the longest conditions and actions: every record fits, the text (about 60 kB)
    // does not, and it is refused rather than cut.
    const TriggerStateStep longest = Step({BusRow(6, 0xFFFFFFFFu, 0xFFFFFFFFu), BusRow(7, 0xFFFFFFFFu, 0xFFFFFFFFu)},
                                          Goto(255, kCounterClear, kTimerClear), Goto(255, kCounterClear, kTimerClear));
    // About 60 kB over 256 steps is some 234 characters a step, where the limit named in the
    // refusal, 32767, leaves room for fewer than 128.
    const std::vector<TriggerStateStep> steps(kTriggerTableSize, longest);
    CStateMachineCompiler compiler(Buses());
    TestTable table{};
    // The records have a fixed size, so long conditions cost nothing here and a full table of
    // steps is accepted.
    EXPECT_EQ(compiler.CompileStateMachine(steps, table), kTriggerTableSize);
    std::array<char, kTriggerTextSize> text{};
    // The text outgrows its limit only after many steps have been assembled, so the marker also
    // shows that nothing is copied out before the whole text is known to fit.
    std::strcpy(text.data(), "previous");
    EXPECT_FALSE(compiler.AssembleStepScript(steps, text));
    EXPECT_NE(compiler.GetLastError().Find("32767"), -1) << compiler.GetLastError().GetString();
    EXPECT_STREQ(text.data(), "previous");
}

}  // namespace
