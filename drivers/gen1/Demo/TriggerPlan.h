#pragma once
// What the analyzer's trigger steps can give of the host's table. A step sent to the analyzer
// keeps one comparison of the sample with one value, the edge flag (the compared channels change
// at this sample), the counter or timer and its two branches of at most 16 steps; it is evaluated
// once a sample and has no word for the sample before. So:
// - a wait for a pattern followed by the edge to the next one on one channel becomes one step
//   that wants that channel's edge: it catches the edge at its sample at every phase;
// - the same pair on more channels, a range (a second comparison), a step that reads the sample
//   before as well (a data queue's) and a branch past the 16th step cannot be given: the table is
//   refused with the reason, where as sent it would miss events or fire where the user did not ask;
// - every other step is sent as it stands.
#include <string>
#include <vector>

#include "TriggerStepForms.h"

namespace demo {

// DataQueue: the page's data queue of two values or more, whatever its steps are refused for.
enum class TriggerRefusal { None, EdgeOnManyChannels, Range, SampleBefore, StepOutOfReach, DataQueue };

struct TriggerPlan {
    std::vector<TriggerStep> steps;  // what the analyzer is given, when not refused
    TriggerRefusal refusal = TriggerRefusal::None;
};

// The trigger types it offers (VLI_GetTrigCaps): every one but the data queue. It compares each sample with one value and
// cannot tell a bus that goes straight from one value to the next (a queue of one value is the
// Data trigger, of two on one channel an edge, both offered).
constexpr DWORD kTrigCaps = 0x3FFF & ~DWORD{kTriggerDataQueue};

constexpr int kReachableSteps = 16;  // a branch's step field has four bits

TriggerPlan PlanTriggerTable(const TriggerStep* steps, int count);
// Why a table is refused, in the words the user reads.
std::string TriggerRefusalText(TriggerRefusal why, bool chinese);

}  // namespace demo
