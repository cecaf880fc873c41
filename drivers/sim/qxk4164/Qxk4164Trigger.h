#pragma once
// The QXK4164's trigger step memory as the simulated analyzer reads it: one 26-byte register per
// step (at memory address step x 32), 189 bits least significant first: mask channels 0-31 and
// 32-63, value channels 0-31 and 32-63, the count, the comparison code (3 bits), the edge flag
// (the compared channels must change at this sample), the comparison of the counter or timer (3),
// "it reads the timer", "it is ANDed with the bus part", then the then-step (4 bits) and its action
// (6), the else-step (4) and its action (6). The analyzer has no second comparison and no word for
// the sample before: a step compares the sample it is at.
#include <cstddef>
#include <cstdint>

#include "drivers/sim/blocks/TriggerEvaluator.h"

namespace vynsim {

constexpr std::size_t kQxk4164TriggerStepBytes = 26;
// The timer counts 10 ns, two ticks of the signals' 5 ns.
constexpr uint64_t kQxk4164TicksPerTimerTick = 2;

// Channels 0-31 of one step register, as the trigger evaluator reads it.
SimTriggerStep DecodeQxk4164TriggerStep(const uint8_t* record);

}  // namespace vynsim
