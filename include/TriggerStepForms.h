#pragma once
// Forms of trigger steps that the drivers recognise in the host's table.
#include "TriggerStep.h"

// A step that waits for a pattern (then the next step, else itself, neither with actions) and,
// after it, a step that wants the edge to its own pattern and otherwise falls back to the waiting
// step. Evaluated once a sample, such a pair alternates between its two steps while the first
// pattern lasts, and misses an edge that comes while the machine stands at the waiting step (on an
// idle I2C bus, every second START): a driver gives the pair to its analyzer in a form that
// catches the edge at its sample, or refuses it. `index` is the waiting step's.
bool WaitsForEdgeOfNext(const TriggerStep& wait, const TriggerStep& edge, int index);
