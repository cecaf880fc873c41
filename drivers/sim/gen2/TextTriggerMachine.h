#pragma once
// A trigger-language program (TriggerLanguage.h) run over a signal one sample at a time, as the
// simulated second-generation analyzers run the programs their stand-in compiler accepted.
//
// How a step is decided. The machine sits in one step and waits there until the step's condition
// is decided, then takes the then- or else-branch (its actions first) and goes on:
// - A level test ("BUS==0", "timer[0]>=100ns", "true") is decided at once, on the sample at hand.
// - An edge test ("goes high", "changed", and the "changed" after an && chain) waits for a change
//   of its channels after the sample at which its step was entered; at that sample the whole
//   condition is decided (so "SCK goes low && SD==0" waits for SCK to fall and then reads SD).
// - "lasts" measures the level from where it began (the machine follows each such level from the
//   arming on, whatever step it is in; a level there at the arming begins there) and is decided
//   when the level ends or its time is up: "time>T" holds once the level has lasted more than T,
//   "time<T" holds when it ends (at this sample) before T, "A<time<B" when it ends between; a
//   step that finds the level neither there nor ending decides false.
//   "present "P1 P2 ..." sync CLK goes high" waits for the clock's edges and holds when the bus has
//   shown the patterns at successive ones, false at the first edge with another.
//   "delay T" holds T after the level is seen, "pdelay T" T after a level once seen ends, "occurs
//   N times" at the level's N-th arrival; none of these is decided false while it waits.
// - Within one sample the machine follows the branches it takes from step to step; it stops at a
//   step that waits, at "self", and at a step it has already decided at this sample (which is
//   decided again at the next sample). A step entered at a sample reads that sample's levels, but
//   its edges only from the next sample on, so one edge is never taken by two steps.
// The counter and the timer act as those of the trigger records (drivers/sim/blocks/
// TriggerEvaluator.h): the timer a stopwatch in nanoseconds, stopped at 0 when the program arms;
// "start" runs it on from its value, "stop" holds it, "clear" sets it to 0 and leaves it running
// or stopped. An action is seen by the steps that follow it within the same sample.
#include <cstdint>
#include <vector>

#include "TriggerLanguage.h"

namespace vynsim {

class CTextTriggerMachine {
public:
    // The program must outlive the machine.
    explicit CTextTriggerMachine(const textlang::Program& program);

    // Feeds the next sample, taken at `ns` (never earlier than the last); true when the program
    // reaches "trigger" at it. After that, or after "goto external" (no external trigger input
    // here), it takes no further sample.
    bool Fires(uint32_t sample, uint64_t ns);
    int Step() const { return m_step; }
    // True when the program has fired or can never fire.
    bool Finished() const { return m_done; }
    // How long the machine stays as it is while the channels keep the last sample's levels: it
    // cannot move before the time returned (ns; UINT64_MAX: not before a change), so a caller may
    // pass over equal samples taken earlier. 0 when the next sample may move it.
    uint64_t QuietUntilNs() const;

private:
    enum class Outcome { False, True, Pending, Waiting };
    struct TermState {
        bool active = false;  // the level is being timed (delay) or was seen (pdelay)
        bool ended = false;   // pdelay: the level seen has ended
        bool held = false;    // occurs: the level held at the last sample
        uint64_t since = 0;   // ns
        uint64_t count = 0;
    };

    Outcome Evaluate(const textlang::Term& term);
    Outcome Combine(const textlang::Term& term);
    Outcome Timed(const textlang::Term& term);
    bool Level(const textlang::Term& level, uint32_t sample) const;
    // The bus has changed at this sample (edges counting) and reached the edge's level.
    bool Reached(uint32_t mask, textlang::EdgeKind edge) const;
    bool EdgesCount() const { return m_haveLast && m_sampleIndex > m_enteredAt; }
    uint32_t Changes(uint32_t mask) const { return EdgesCount() ? (m_sample ^ m_last) & mask : 0; }
    void Act(const textlang::Branch& branch);
    void Enter(int step);
    uint64_t TimerNs() const;

    const textlang::Program& m_program;
    std::vector<std::vector<int>> m_stepTerms;    // the ids of each step's terms
    std::vector<const textlang::Term*> m_termOf;  // each term, by id
    std::vector<uint32_t> m_termChannels;         // the channels each term reads, by id
    std::vector<bool> m_stepReadsTime;            // a step has a timed term or reads the timer
    std::vector<TermState> m_terms;
    // A "lasts" level's current or last run.
    struct LevelRun {
        bool holding = false;
        bool endedNow = false;  // it ended at this sample
        uint64_t since = 0;     // ns: where the current run began
        uint64_t lastNs = 0;    // how long the run that ended lasted
    };
    void FollowLevels();
    std::vector<const textlang::Term*> m_lasts;
    std::vector<LevelRun> m_runs;       // by term id
    std::vector<uint64_t> m_decidedAt;  // the sample at which each step was last decided (+1)
    int m_step = 0;
    bool m_done = false;
    bool m_waitsForChange = false;  // the last sample left it waiting in a step that reads no time
    // Calls in a row, at a sample equal to the one before, that left the machine where it was
    // (waiting in its step, or back in it by "self" without actions): from the second on, the
    // next equal sample leaves it there too until a time it reads is reached.
    int m_settledCalls = 0;
    uint64_t Deadline(const textlang::Term& term) const;
    uint64_t m_sampleIndex = 0;
    uint64_t m_enteredAt = 0;
    uint32_t m_sample = 0, m_last = 0;
    bool m_haveLast = false;
    uint64_t m_ns = 0;
    uint32_t m_counter = 0;
    bool m_timerRunning = false;
    uint64_t m_timerHeld = 0, m_timerSince = 0;
};

}  // namespace vynsim
