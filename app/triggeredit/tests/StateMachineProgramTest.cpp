#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/core/CArchive.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/ScopedEnv.h"
#include "platform/testkit/TempFolder.h"
#include "trigger/tests/TriggerTestSupport.h"
#include "triggeredit/StateMachineArchive.h"
#include "triggeredit/StateMachineProgram.h"

namespace {

// "D" on channels 4-7, "C" on channel 0: the signal list is D[0]..D[3], C.
const FakeBusList& Buses()
{
    static const FakeBusList buses{{"D", Channels({4, 5, 6, 7})}, {"C", Channels({0})}};
    return buses;
}

StateConditionRow Row(int kind, int nameIndex, int op = 0, DWORD value1 = 0, DWORD value2 = 0)
{
    StateConditionRow row;
    row.kind = kind;
    row.nameIndex = nameIndex;
    row.operatorIndex = op;
    row.value1.Words[0] = value1;
    row.value2.Words[0] = value2;
    row.text1.Format("%u", value1);
    row.text2.Format("%u", value2);
    return row;
}

// Step 0: C goes high AND counter < 3 -> step 1, counting up; else stay. Step 1: timer >= 1000 ns OR
// D changes -> capture; else back to step 0, clearing the timer. Step 2: any -> step 2.
CStateMachineModel ThreeSteps()
{
    CStateMachineModel model;
    model.InsertStepAfter(0);
    model.InsertStepAfter(1);
    StateStep& s0 = model.Step(0);
    s0.rows = {Row(kConditionSignal, 4, kSignalGoes), Row(kConditionCounter, 1, 0, 3)};
    s0.rows[0].levelIndex = 1;
    s0.thenRow = {.targetKind = kTargetStep, .targetStep = 1, .counterAction = kCounterIncrement};
    StateStep& s1 = model.Step(1);
    s1.rows = {Row(kConditionTimer, 0, 0, 1000), Row(kConditionBus, 0, kBusChanged)};
    s1.joinIndex = 1;
    s1.thenRow = {.targetKind = kTargetCapture, .targetStep = 1};
    s1.elseRow = {.targetKind = kTargetStep, .targetStep = 0, .timerAction = kTimerClear};
    model.Step(2).rows = {Row(kConditionAny, kNoChoice)};
    model.Step(2).rows[0].text1 = "\xC4\xE3\xBA\xC3";  // a GB18030 text survives as its bytes
    model.Refresh();
    return model;
}

std::vector<BYTE> Store(const CStateMachineModel& model)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        StoreStateMachine(model, ar);
    }
    return file.Detach();
}

void Load(CStateMachineModel& model, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    LoadStateMachine(model, ar);
}

TEST(StateMachineArchive, RoundTripIsByteForByte)
{
    const std::vector<BYTE> bytes = Store(ThreeSteps());
    // Step count, then step 0: two rows.
    ASSERT_GE(bytes.size(), 8u);
    int head[2];
    std::memcpy(head, bytes.data(), sizeof head);
    EXPECT_EQ(head[0], 3);
    EXPECT_EQ(head[1], 2);

    CStateMachineModel loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.GetStepCount(), 3);
    EXPECT_EQ(loaded.Step(1).joinIndex, 1);
    EXPECT_EQ(loaded.Step(1).elseRow.timerAction, kTimerClear);
    EXPECT_EQ(loaded.Step(0).rows[1].kindChoices, 0x1cu);  // shown state comes back from the rules
    EXPECT_EQ(Store(loaded), bytes);
}

TEST(StateMachineArchive, DamagedArchiveThrowsAndLeavesTheModel)
{
    const std::vector<BYTE> good = Store(ThreeSteps());
    auto withInt = [&](size_t offset, int value) {
        std::vector<BYTE> bytes = good;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return bytes;
    };
    const std::vector<std::vector<BYTE>> damaged = {
        std::vector<BYTE>(good.begin(), good.end() - 1),  // cut short
        withInt(0, 0),                                    // no step
        withInt(0, 100000000),                            // more steps than bytes
        withInt(4, 3),                                    // three condition rows
        withInt(8 + 64 + 12, 9),                          // kind 9
    };
    for (const std::vector<BYTE>& bytes : damaged) {
        CStateMachineModel model;
        EXPECT_THROW(Load(model, bytes), CArchiveException);
        EXPECT_EQ(model.GetStepCount(), 1);
    }
}

TEST(StateMachineArchive, EditorStateFileIsNamedAtTheFirstSaveAndReadBack)
{
    vyn::testkit::TempFolder runtime;
    vyn::testkit::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
    CStateMachineModel fresh;
    LoadEditorStateFile(fresh, "");  // no file yet: a new editor
    EXPECT_EQ(fresh.GetStepCount(), 1);

    const CString path = SaveEditorStateFile(ThreeSteps(), "");
    EXPECT_EQ(std::string(path.GetString()).rfind(runtime.Path(), 0), 0u) << path.GetString();
    EXPECT_STREQ(SaveEditorStateFile(ThreeSteps(), path), path);  // the name stays once made
    CStateMachineModel loaded;
    LoadEditorStateFile(loaded, path);
    EXPECT_EQ(Store(loaded), Store(ThreeSteps()));
}

TEST(StateMachineProgram, SignalListNamesOneChannelBusesAndEachChannelOfWiderOnes)
{
    const std::vector<CString> names = SignalNames(Buses());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_STREQ(names[0], "D[0]");
    EXPECT_STREQ(names[3], "D[3]");
    EXPECT_STREQ(names[4], "C");
}

TEST(StateMachineProgram, CompilesThroughTheTriggerCompiler)
{
    auto table = std::make_unique<TestTable>();
    auto text = std::make_unique<std::array<char, kTriggerTextSize>>();
    int count = 0;
    CString error;
    ASSERT_TRUE(CompileStateMachineModel(ThreeSteps(), Buses(), *table, count, *text, error)) << error;
    EXPECT_EQ(count, 3);
    EXPECT_EQ((*table)[0].ProgramType, kTriggerStateMachine);
    EXPECT_STREQ(
        text->data(),
        "step0:if(bus[1] goes high && counter[0] < 3){counter[0].inc; goto step1;}else{ goto step0;}\r\n"
        "step1:if(timer[0] >= 1000 ns || bus[240] changed){ goto trigger;}else{ timer[0].clear;goto step0;}\r\n"
        "step2:if(true){ goto step2;}else{ goto step2;}\r\n");
}

// A row's bus or signal is followed by its name through the bus list's changes; only a row whose
// name is gone is reset and reported.
TEST(StateMachineProgram, RowsFollowTheirBusesThroughDeletesMovesAndInserts)
{
    // ThreeSteps: step 0 row 0 is signal 4 ("C"), step 1 row 1 is bus 0 ("D").
    const RowNameLists before = NameListsOf(Buses());
    const struct {
        const char* change;
        FakeBusList now;
        int signalRow;  // step 0 row 0 afterwards
        int busRow;     // step 1 row 1 afterwards
        size_t told;
    } cases[] = {
        {"swapped", {{"C", Channels({0})}, {"D", Channels({4, 5, 6, 7})}}, 0, 1, 0},
        {"one inserted before", {{"A", Channels({1})}, {"D", Channels({4, 5, 6, 7})}, {"C", Channels({0})}}, 5, 1, 0},
        {"D narrower", {{"D", Channels({4, 5})}, {"C", Channels({0})}}, 2, 0, 0},
        {"D deleted", {{"C", Channels({0})}}, 0, kNoChoice, 1},
        {"C deleted", {{"D", Channels({4, 5, 6, 7})}}, kNoChoice, 0, 1},
        {"C renamed", {{"D", Channels({4, 5, 6, 7})}, {"Cs", Channels({0})}}, kNoChoice, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CStateMachineModel model = ThreeSteps();
        EXPECT_EQ(FollowBuses(model, before, c.now).size(), c.told);
        EXPECT_EQ(model.Step(0).rows[0].nameIndex, c.signalRow);
        EXPECT_EQ(model.Step(1).rows[1].nameIndex, c.busRow);
        EXPECT_EQ(model.Step(0).rows[1].nameIndex, 1);  // the counter's comparison is no name
    }
}

TEST(StateMachineProgram, RowsOfDeletedBusesAreResetAndReported)
{
    CStateMachineModel model = ThreeSteps();
    model.Step(1).rows[1].nameIndex = 1;  // bus "C"
    const FakeBusList onlyD{{"D", Channels({4, 5, 6, 7})}};
    // D alone gives four signals, so signal entry 4 ("C") is gone, and bus 1 is gone.
    const std::vector<CString> messages = ResetMissingBuses(model, onlyD);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_STREQ(messages[0], "高级触发：Step 0 的第 1 个条件所用的总线已不存在，请另选一个。");
    EXPECT_STREQ(messages[1], "高级触发：Step 1 的第 2 个条件所用的总线已不存在，请另选一个。");
    EXPECT_EQ(model.Step(0).rows[0].nameIndex, kNoChoice);
    EXPECT_EQ(model.Step(1).rows[1].nameIndex, kNoChoice);
    EXPECT_EQ(model.Step(0).rows[1].nameIndex, 1);  // a counter's comparison is not a bus
    EXPECT_EQ(model.Step(1).rows[0].nameIndex, 0);  // nor a timer's

    // Such a row compiles to nothing until a bus is chosen.
    auto table = std::make_unique<TestTable>(GarbageTable());
    auto text = std::make_unique<std::array<char, kTriggerTextSize>>();
    std::strcpy(text->data(), "old");
    int count = 7;
    CString error;
    EXPECT_FALSE(CompileStateMachineModel(model, onlyD, *table, count, *text, error));
    EXPECT_STREQ(error, "高级触发：Step 0 的第 1 个条件没有选择总线或信号，请选择一个。");
    EXPECT_EQ(count, 7);
}

// What a user makes first: a new step, a kind chosen, a value typed, OK. Each named row starts at
// the document's first bus or signal, so it compiles at once; without a bus it is refused.
TEST(StateMachineProgram, ANewRowStartsAtTheFirstBusAndCompilesWithATypedValue)
{
    struct Case {
        const char* name;
        int kind;
        const FakeBusList& buses;
        const char* text;  // the first step's text, or the refusal
    };
    const FakeBusList none{};
    const Case cases[] = {
        {"bus", kConditionBus, Buses(), "step0:if(bus[240] == 5){ goto step0;}else{ goto step0;}\r\n"},
        {"signal", kConditionSignal, Buses(), "step0:if(bus[16] == low){ goto step0;}else{ goto step0;}\r\n"},
        {"bus of a document without buses", kConditionBus, none,
         "高级触发：Step 0 的第 1 个条件没有选择总线或信号，请选择一个。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStateMachineModel model;
        model.SetRowKind(0, 0, kConditionSignal);
        model.SetRowKind(0, 0, c.kind);
        ASSERT_EQ(model.SaveRowValues(0, 0, "5", ""), 0);
        auto table = std::make_unique<TestTable>();
        auto text = std::make_unique<std::array<char, kTriggerTextSize>>();
        int count = 0;
        CString error;
        const BOOL compiled = CompileStateMachineModel(model, c.buses, *table, count, *text, error);
        EXPECT_STREQ(compiled ? CString(text->data()) : error, c.text);
    }
}

// Records that compile but a text that does not fit, and more steps than the table takes: the
// compiler's message, and the table, count and text as they were.
TEST(StateMachineProgram, ProgramTooLongOrTooManyStepsWritesNothing)
{
    const FakeBusList wide{{"W", Word0(0xffffffff)}};
    StateStep longStep;
    longStep.rows = {Row(kConditionBus, 0, kBusInRange, 0xfffffff0, 0xffffffff),
                     Row(kConditionCounter, 0, 0, 0xffffffff)};
    longStep.joinIndex = 1;
    longStep.thenRow = {.targetKind = kTargetStep, .targetStep = 255, .counterAction = 1, .timerAction = 1};
    longStep.elseRow = longStep.thenRow;

    struct Case {
        int steps;
        const char* error;
    };
    const Case cases[] = {
        {256, "高级触发：程序的触发文本超过 32767 个字符，请减少步骤或条件。"},
        {257, "高级触发：程序有 257 步，触发表最多容纳 256 步。"},
    };
    for (const Case& c : cases) {
        CStateMachineModel model;
        model.ReplaceSteps(std::vector<StateStep>(static_cast<size_t>(c.steps), longStep));
        const TestTable before = GarbageTable();
        auto table = std::make_unique<TestTable>(before);
        auto text = std::make_unique<std::array<char, kTriggerTextSize>>();
        std::strcpy(text->data(), "old");
        int count = 7;
        CString error;
        EXPECT_FALSE(CompileStateMachineModel(model, wide, *table, count, *text, error));
        EXPECT_STREQ(error, c.error);
        EXPECT_EQ(std::memcmp(table->data(), before.data(), sizeof before), 0);
        EXPECT_STREQ(text->data(), "old");
        EXPECT_EQ(count, 7);
    }
}

}  // namespace
