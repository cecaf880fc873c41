/*
 * Recognises a pair of trigger steps in which the first waits on a condition and the second wants
 * an edge on the same mask, falling back to the first.
 */
#include "TriggerStepForms.h"

bool WaitsForEdgeOfNext(const TriggerStep& wait, const TriggerStep& edge, int index)
{
    constexpr WORD kFirstCompare = TriggerCondition::kOperatorMask << TriggerCondition::kOp1Shift;
    constexpr WORD kEdgeStepBits = kFirstCompare | TriggerCondition::kEdgeBit;
    constexpr BYTE kActionBits = 0x3F;
    auto plain = [](BYTE action) { return (action & kActionBits) == 0; };
    // With index 4, the wait step must go on to 5 and otherwise stay at 4.
    const bool waits = (wait.Condition & ~kFirstCompare) == 0 && (wait.Condition & kFirstCompare) != 0 &&
                       wait.ThenStep == index + 1 && wait.ElseStep == index && plain(wait.ThenAction) &&
                       plain(wait.ElseAction);
    const bool wantsEdge = (edge.Condition & ~kEdgeStepBits) == 0 &&
                           (edge.Condition & TriggerCondition::kEdgeBit) != 0 && edge.ElseStep == index &&
                           plain(edge.ElseAction);
    return waits && wantsEdge && wait.Mask == edge.Mask;
}
