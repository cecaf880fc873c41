/*
 * Checks a trigger table against what the analyzer's steps can express, and returns either a table
 * to send or one reason for refusing it. PlanTriggerTable walks the host's steps in order,
 * replaces a one-channel wait followed by its edge with a single edge step, and stops at the first
 * step it cannot represent. TriggerRefusalText turns the reason into a message in Chinese or
 * English. Nothing is kept between calls.
 */
#include "TriggerPlan.h"

namespace demo {

namespace {

bool OnOneChannel(const TriggerStep& step) { return step.Mask.count() == 1; }

bool ComparesEqual(const TriggerStep& step) { return TriggerCondition::Unpack(step.Condition).op1 == kOpEqual; }

// The wait for the channel's level and the edge to the other become the edge step alone: it holds
// where the channel changes to the edge's level, which on one channel is only from the wait's.
TriggerStep EdgeInWaitsPlace(const TriggerStep& wait, const TriggerStep& edge)
{
    // Condition, value, mask and the branch taken on a match come from the edge; the branch for no
    // match stays the wait's, so the merged step goes on as the wait did until the edge comes.
    TriggerStep step = edge;
    step.ElseStep = wait.ElseStep;
    step.ElseAction = wait.ElseAction;
    step.ProgramType = wait.ProgramType;
    return step;
}

// Steps count from 0, so a target of 15 passes and 16 is refused.
bool Reachable(const TriggerStep& step) { return step.ThenStep < kReachableSteps && step.ElseStep < kReachableSteps; }

}  // namespace

TriggerPlan PlanTriggerTable(const TriggerStep* steps, int count)
{
    TriggerPlan plan;
    // Starts as a full copy, and an edge merged into its wait also keeps its own place, so
    // positions do not shift and branch numbers in other steps remain valid.
    plan.steps.assign(steps, steps + count);
    for (int i = 0; i < count; ++i) {
        const TriggerStep& step = steps[i];
        const TriggerCondition condition = TriggerCondition::Unpack(step.Condition);
        if (condition.op2 != kOpNever) {
            plan.refusal = condition.secondIsPrevious ? TriggerRefusal::SampleBefore : TriggerRefusal::Range;
        } else if (!Reachable(step)) {
            plan.refusal = TriggerRefusal::StepOutOfReach;
        } else if (i + 1 < count && WaitsForEdgeOfNext(step, steps[i + 1], i)) {
            // Both steps are read from the host's table, not the plan. The edge's branches are
            // checked when the loop reaches i + 1, which also covers the ThenStep copied into step
            // i.
            const TriggerStep& edge = steps[i + 1];
            // With mask 4 and both steps comparing for equality, a wait for 0 and an edge to 4
            // pass, as the values differ. A wait with mask 6 compares two channels and is refused.
            const bool exact = OnOneChannel(step) && ComparesEqual(step) && ComparesEqual(edge) &&
                               (step.Value & step.Mask) != (edge.Value & edge.Mask);
            if (!exact) {
                plan.refusal = TriggerRefusal::EdgeOnManyChannels;
            } else {
                plan.steps[size_t(i)] = EdgeInWaitsPlace(step, edge);
            }
        }
        if (plan.refusal != TriggerRefusal::None) break;
    }
    // The page's data queue is refused for what the user set, not for the steps it became.
    if (plan.refusal != TriggerRefusal::None && count > 0 && steps[0].ProgramType == kTriggerDataQueue)
        plan.refusal = TriggerRefusal::DataQueue;
    // A refused plan carries no steps, so a partly converted table cannot be sent.
    if (plan.refusal != TriggerRefusal::None) plan.steps.clear();
    return plan;
}

std::string TriggerRefusalText(TriggerRefusal why, bool chinese)
{
    switch (why) {
    case TriggerRefusal::None: return {};
    case TriggerRefusal::EdgeOnManyChannels:
        return chinese ? "QXK4164 "
                         "无法使用此触发：它的触发每次只把一个采样与一个数值比较，分辨不出多个通道在边沿之前的数值，"
                         "这样的边沿或序列会被漏掉。单个通道的边沿、数据值和总线的任何变化可以使用。"
                       : "The QXK4164 cannot take this trigger: it compares each sample with one value and cannot "
                         "tell what several channels held before an edge, so such an edge or sequence would be "
                         "missed. An edge of one channel, a data value and any change of a bus work.";
    case TriggerRefusal::Range:
        return chinese ? "QXK4164 无法使用此触发：它的触发步骤只能与一个数值比较，不能与一个范围比较。"
                       : "The QXK4164 cannot take this trigger: its trigger steps compare with one value, not with "
                         "a range.";
    case TriggerRefusal::SampleBefore:
        return chinese ? "QXK4164 "
                         "无法使用此触发：它的触发每次只把一个采样与一个数值比较，不能同时读取前一个采样，"
                         "因而分辨不出队列中的数值与夹在两个数值之间的短暂的其他数值，会在队列被打断时触发。"
                       : "The QXK4164 cannot take this trigger: it compares each sample with one value and cannot "
                         "also read the sample before, so it cannot tell a queued value from a short other value "
                         "between two of them, and would fire where the queue was broken.";
    case TriggerRefusal::DataQueue:
        return chinese ? "QXK4164 "
                         "无法使用两个或更多数值的数据队列：它的触发每次只把一个采样与一个数值比较，"
                         "分辨不出总线是否从一个数值直接变为下一个数值，会漏掉队列或在队列被打断时触发。"
                         "请使用特定数据触发。"
                       : "The QXK4164 cannot take a data queue of two values or more: it compares each sample with "
                         "one value, so it cannot tell whether the bus went straight from one value to the next, "
                         "and would miss the queue or fire where it was broken. Please use a Data trigger.";
    // The 16 in both texts has to follow kReachableSteps.
    case TriggerRefusal::StepOutOfReach:
        return chinese ? "QXK4164 无法使用此触发：它的触发步骤只能转到前 16 个步骤。"
                       : "The QXK4164 cannot take this trigger: its trigger steps can go to the first 16 steps only.";
    }
    return {};
}

}  // namespace demo
