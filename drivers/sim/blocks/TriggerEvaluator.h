#pragma once
// A trigger program as analyzers run it, one sample at a time: each step compares the masked
// sample with a value (and optionally a second value, or the previous sample for an edge), and
// branches to its then- or else-step with an action; the capture fires on a "capture" action.
// A model decodes its own hardware trigger records into SimTriggerSteps and hands them in.
//
//   CTriggerEvaluator trigger;
//   if (trigger.Fires(DecodeMyRecord(ram, trigger.Step()), sample)) ...
#include <cstdint>

namespace vynsim {

// Comparison codes of the first-generation records: 1 always, 2 equal, 3 greater, 4 less,
// 5 greater or equal, 6 less or equal, 7 not equal, anything else never.
bool CompareCode(int code, uint32_t x, uint32_t value);

struct SimTriggerStep {
    uint32_t mask = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    int compare = 0;                // with value
    int compare2 = 0;               // with value2 (0: none)
    bool secondIsPrevious = false;  // compare2 reads the previous sample: an edge
    bool andCompares = false;       // both comparisons must hold (else either)
    bool needsChange = false;       // the masked channels must change at this sample
    bool counterHolds = false;      // the step's counter condition (models without counters: "always")
    bool busAndCounter = false;     // bus and counter must both hold (else either)
    int thenStep = 0;
    bool thenCaptures = false;
    int elseStep = 0;
    bool elseCaptures = false;
};

class CTriggerEvaluator {
public:
    int Step() const { return m_step; }
    // Evaluates the step for a sample and branches; true when the branch taken captures.
    bool Fires(const SimTriggerStep& s, uint32_t sample);

private:
    int m_step = 0;
    uint32_t m_previous = 0;
    bool m_havePrevious = false;
};

}  // namespace vynsim
