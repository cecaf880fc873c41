#pragma once
// A trigger program as analyzers run it, one sample at a time: each step compares the masked
// sample with a value (and optionally a second value, or the previous sample for an edge), and
// the program's one counter or one timer with the step's count; it branches to its then- or
// else-step with that branch's actions; the capture fires on a "capture" action.
// A model decodes its own hardware trigger records into SimTriggerSteps and hands them in, with
// each sample's time in a unit of its own (CTriggerEvaluator's constructor says how many of those
// make one timer tick).
//
//   CTriggerEvaluator trigger(kTimeUnitsPerTimerTick);
//   if (trigger.Fires(DecodeMyRecord(ram, trigger.Step()), sample, timeOfSample)) ...
//
// The counter and the timer, as the records' fields give them:
// - A step's condition reads both as they stand at its sample, before its own branch acts: an
//   action taken at one sample is seen from the next sample on.
// - The timer is a stopwatch. "Start" lets it run on from the value it holds, "stop" holds the
//   value, "clear" sets it to 0 and leaves it running or stopped. While it runs it counts the time
//   that passes between samples, in whole ticks: started at one sample, it reads the ticks from
//   that sample's time to the current sample's. It does not wrap; a value past 32 bits compares
//   as the largest 32-bit one.
// - The counter is 32 bits: "increment" adds 1, "decrement" takes 1 (0 becomes 0xFFFFFFFF),
//   "clear" sets it to 0.
// - Both start at 0, the timer stopped, when a capture arms the program.
#include <cstdint>

namespace vynsim {

// Comparison codes of the first-generation records: 1 always, 2 equal, 3 greater, 4 less,
// 5 greater or equal, 6 less or equal, 7 not equal, anything else never.
bool CompareCode(int code, uint32_t x, uint32_t value);

// In the order of the program's own action codes (0 to 3).
enum class SimTimerAction { None, Start, Stop, Clear };
enum class SimCounterAction { None, Increment, Decrement, Clear };

struct SimTriggerBranch {
    int step = 0;
    bool captures = false;
    SimTimerAction timer = SimTimerAction::None;
    SimCounterAction counter = SimCounterAction::None;
};

struct SimTriggerStep {
    uint32_t mask = 0;
    uint32_t value = 0;
    uint32_t value2 = 0;
    int compare = 0;                // with value
    int compare2 = 0;               // with value2 (0: none)
    bool secondIsPrevious = false;  // compare2 reads the previous sample: an edge
    bool andCompares = false;       // both comparisons must hold (else either)
    bool needsChange = false;       // the masked channels must change at this sample
    uint32_t count = 0;             // the limit the counter or the timer is compared with
    int countCompare = 0;           // comparison code of the counter or timer with count
    bool countIsTimer = false;      // countCompare reads the timer (else the counter)
    bool busAndCount = false;       // bus and count part must both hold (else either)
    SimTriggerBranch then;
    SimTriggerBranch otherwise;
};

// A branch whose action keeps the program's own codes (the TriggerBranch bits): bits 0-1 the
// timer's, bits 2-3 the counter's, bits 4-5 the target.
SimTriggerBranch DecodeProgramBranch(int step, uint8_t action);

class CTriggerEvaluator {
public:
    // timeUnitsPerTick: how many units of the times given to Fires make one timer tick.
    explicit CTriggerEvaluator(uint64_t timeUnitsPerTick = 1) : m_unitsPerTick(timeUnitsPerTick ? timeUnitsPerTick : 1)
    {}

    int Step() const { return m_step; }
    uint32_t Counter() const { return m_counter; }
    // The timer in whole ticks at a time.
    uint64_t TimerTicks(uint64_t time) const;
    // Evaluates the step for a sample taken at `time` (never earlier than the last sample's),
    // takes its branch with the branch's actions; true when the branch captures.
    bool Fires(const SimTriggerStep& s, uint32_t sample, uint64_t time);

private:
    bool BusHolds(const SimTriggerStep& s, uint32_t sample) const;
    void Act(const SimTriggerBranch& branch, uint64_t time);

    uint64_t m_unitsPerTick;
    int m_step = 0;
    uint32_t m_previous = 0;
    bool m_havePrevious = false;
    uint32_t m_counter = 0;
    bool m_timerRunning = false;
    uint64_t m_timerHeld = 0;   // time units counted before the timer last started (or was cleared)
    uint64_t m_timerSince = 0;  // when it last started or was cleared while running
};

}  // namespace vynsim
