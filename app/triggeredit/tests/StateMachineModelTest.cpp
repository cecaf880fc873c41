/*
 * Exercises the step list behind the state machine editor by editing it and reading it back.
 * Targets are step indexes, with one extra entry past the last step that stands for a step still
 * to be made, so inserting and deleting steps must keep them in range. A step holds one or two
 * condition rows, and changes to the first row decide what the second may offer, never the
 * reverse. Some tests write fields directly, to reach a state or to reveal whether the rules ran.
 */
#include <gtest/gtest.h>

#include "triggeredit/StateMachineModel.h"

namespace {

// Lists the then target and the else target of each step in turn, so {0, 0, 1, 1} means two steps
// that each point at themselves.
std::vector<int> Targets(const CStateMachineModel& model)
{
    std::vector<int> targets;
    for (const StateStep& step : model.Steps()) {
        targets.push_back(step.thenRow.targetStep);
        targets.push_back(step.elseRow.targetStep);
    }
    return targets;
}

TEST(StateMachineModel, NewEditorAndInsertingAfterItsStep)
{
    CStateMachineModel model;
    ASSERT_EQ(model.GetStepCount(), 1);
    EXPECT_EQ(Targets(model), (std::vector<int>{0, 0}));
    // One entry for the existing step and one for the next new step.
    EXPECT_EQ(model.TargetEntryCount(), 2);

    model.InsertStepAfter(0);
    EXPECT_EQ(model.GetStepCount(), 2);
    EXPECT_EQ(Targets(model), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(model.TargetEntryCount(), 3);  // steps 0, 1 and 2
}

TEST(StateMachineModel, DeletingRenumbersTargetsAndKeepsTheLastStep)
{
    CStateMachineModel model;
    model.InsertStepAfter(0);
    model.InsertStepAfter(1);
    model.Step(0).thenRow.targetStep = 3;  // the "next new step" entry of three steps
    model.Step(0).elseRow.targetStep = kNoChoice;
    // Two steps remain, so valid targets run from 0 to 2: the 3 drops to 2 and the missing choice
    // becomes 1.
    ASSERT_TRUE(model.DeleteStep(2));
    // Beyond the last entry moves to it; no choice becomes the last existing step.
    EXPECT_EQ(Targets(model), (std::vector<int>{2, 1, 1, 1}));
    // With one step left the entries are 0 and 1, so the target 2 drops to 1 while the other,
    // already 1, still fits.
    ASSERT_TRUE(model.DeleteStep(1));
    // The only step can't be deleted, so a model has at least one step.
    ASSERT_FALSE(model.DeleteStep(0));
    EXPECT_EQ(model.GetStepCount(), 1);
    EXPECT_EQ(Targets(model), (std::vector<int>{1, 1}));
}

TEST(StateMachineModel, ChoosingTheLastTargetEntryInsertsAStepAfterThisOne)
{
    CStateMachineModel model;
    model.InsertStepAfter(0);
    // The flag selects the row, false for else and true for then. Entry 1 is an existing step
    // here, so nothing is inserted.
    model.ChooseTarget(0, false, 1);
    EXPECT_EQ(model.GetStepCount(), 2);
    // With two steps, entry 2 is the one for a new step. The new step takes index 1 and pushes the
    // old step 1 to index 2, which is where the stored target now leads.
    model.ChooseTarget(0, true, 2);
    ASSERT_EQ(model.GetStepCount(), 3);
    EXPECT_EQ(model.Step(1).thenRow.targetStep, 1);  // the new step, both targets its own index
    EXPECT_EQ(model.Step(0).thenRow.targetStep, 2);
}

// A first row and what the second must then offer; join is 0 for AND and 1 for OR.
struct RowRuleCase {
    const char* name;
    int firstKind;
    int firstOperator;
    int join;
    bool restricted;
    unsigned kinds;  // bit k: kind k offered to the second row
};

class RowRules : public testing::TestWithParam<RowRuleCase> {};

TEST_P(RowRules, SecondRowFollowsTheFirst)
{
    const RowRuleCase& c = GetParam();
    CStateMachineModel model;
    model.SetRowKind(0, 0, c.firstKind);
    model.SetRowOperator(0, 0, c.firstOperator);
    model.SetJoin(0, c.join);
    // The first row is complete before the second exists, so this checks that adding a row applies
    // the rules by itself.
    ASSERT_TRUE(model.AddConditionRow(0));
    const StateConditionRow& second = model.Step(0).rows[1];
    EXPECT_EQ(second.restricted, c.restricted);
    EXPECT_EQ(second.kindChoices, c.kinds);
    // Whatever kind a new row starts with, it must end up as one of those on offer.
    EXPECT_TRUE(second.OffersKind(second.kind));
}

// Equality on a bus or signal joined by AND restricts the second row's operators but leaves it all
// five kinds, 0x1f. Otherwise the mask depends on the first row's kind: 0x1c drops kinds 0 and 1,
// 0x13 drops kinds 2 and 3, and a first row of kind Any drops none.
INSTANTIATE_TEST_SUITE_P(StateMachineModel, RowRules,
                         testing::Values(RowRuleCase{"BusEqualAnd", kConditionBus, 0, 0, true, 0x1f},
                                         RowRuleCase{"SignalIsAnd", kConditionSignal, 0, 0, true, 0x1f},
                                         RowRuleCase{"BusGreaterAnd", kConditionBus, 1, 0, false, 0x1c},
                                         RowRuleCase{"SignalGoesAnd", kConditionSignal, 1, 0, false, 0x1c},
                                         RowRuleCase{"CounterOr", kConditionCounter, 0, 1, false, 0x13},
                                         RowRuleCase{"TimerAnd", kConditionTimer, 0, 0, false, 0x13},
                                         RowRuleCase{"AnyOr", kConditionAny, 0, 1, false, 0x1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateMachineModel, RestrictedSecondRowOffersOnlyEqualsUntilItIsTheOnlyRow)
{
    CStateMachineModel model;
    model.AddConditionRow(0);
    model.SetRowKind(0, 1, kConditionSignal);
    model.SetRowOperator(0, 1, 1);  // "Goes", before the rules restrict the row
    // Setting the join reruns the rules, which pull the second row's operator back from 1 to 0,
    // the one choice left.
    model.SetJoin(0, 0);            // first row "bus =" AND: restricted
    const StateConditionRow& second = model.Step(0).rows[1];
    EXPECT_TRUE(second.restricted);
    EXPECT_EQ(OperatorChoiceCount(second), 1);
    EXPECT_EQ(second.operatorIndex, 0);

    // Changing the first row to OR keeps the flag: only becoming the only row clears it.
    model.SetJoin(0, 1);
    EXPECT_TRUE(model.Step(0).rows[1].restricted);
    EXPECT_EQ(model.Step(0).rows[1].kind, kConditionCounter);  // bus and signal are no longer offered
    EXPECT_EQ(model.Step(0).rows[1].nameIndex, 0);             // its comparison starts at ">="

    // The second row moves up into the removed row's place and gets the full set of kinds back.
    ASSERT_TRUE(model.RemoveConditionRow(0, 0));
    EXPECT_FALSE(model.Step(0).rows[0].restricted);
    EXPECT_EQ(model.Step(0).rows[0].kindChoices, 0x1fu);
    // A step keeps between one and two rows, so removing the last row and adding a third are both
    // refused.
    EXPECT_FALSE(model.RemoveConditionRow(0, 0));
    EXPECT_TRUE(model.AddConditionRow(0));
    EXPECT_FALSE(model.AddConditionRow(0));
}

TEST(StateMachineModel, ChangingTheSecondRowAppliesNoRules)
{
    CStateMachineModel model;
    model.AddConditionRow(0);
    model.SetRowKind(0, 0, kConditionCounter);
    model.SetRowKind(0, 1, kConditionBus);  // counter first: the second row may be a bus
    // Plants a mask the rules would not give after a counter, 0x13, so that any rerun would show
    // as a changed mask.
    model.Step(0).rows[1].kindChoices = 0x1;
    model.SetRowOperator(0, 1, 6);
    EXPECT_EQ(model.Step(0).rows[1].kindChoices, 0x1u);
}

TEST(StateMachineModel, SavingValuesNeedsNumbersInTheShownEdits)
{
    // failing is the expected result of SaveRowValues: 0 when the values were stored, otherwise
    // the number of the edit that was refused.
    struct Case {
        int kind;
        int op;
        const char* text1;
        const char* text2;
        int failing;
    };
    // The operator decides which edits must hold a number: for a bus, operator 0 accepts an empty
    // second edit, 6 demands it, and 8 accepts both empty. Hexadecimal with 0x is read for a bus,
    // and a counter refuses a negative number.
    const Case cases[] = {
        {kConditionBus, 0, "0x1f", "", 0},   {kConditionBus, 0, "abc", "", 1}, {kConditionBus, 6, "1", "", 2},
        {kConditionBus, 7, "1", "9", 0},     {kConditionBus, 8, "", "", 0},    {kConditionCounter, 0, "-3", "", 1},
        {kConditionTimer, 0, "1000", "", 0}, {kConditionAny, 0, "", "", 0},
    };
    for (const Case& c : cases) {
        CStateMachineModel model;
        StateConditionRow& row = model.Step(0).rows[0];
        row.kind = c.kind;
        row.operatorIndex = c.op;
        // The 77 makes a partial save visible: with operator 6 the first edit, 1, is valid and
        // only the second fails, yet the first must not be stored either.
        row.value1.Words[0] = 77;
        row.text1 = "77";
        EXPECT_EQ(model.SaveRowValues(0, 0, c.text1, c.text2), c.failing) << c.kind << " " << c.text1;
        if (c.failing != 0) {
            EXPECT_EQ(row.value1.Words[0], 77u);  // the row keeps its earlier values
            EXPECT_STREQ(row.text1, "77");
        }
    }
}

}  // namespace
