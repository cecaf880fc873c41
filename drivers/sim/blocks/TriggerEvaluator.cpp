/*
 * Runs one trigger step per sample: Fires compares the counter or the timer with the step's count,
 * asks BusHolds about the sample, and lets Act carry out the chosen branch. Act changes the
 * counter, the timer and the current step, while Fires keeps the last sample for edges. The caller
 * looks up the step for Step() before each call and passes times that never go back.
 */
#include "TriggerEvaluator.h"

#include <algorithm>

namespace vynsim {

bool CompareCode(int code, uint32_t x, uint32_t v)
{
    switch (code) {
    case 1: return true;
    case 2: return x == v;
    case 3: return x > v;
    case 4: return x < v;
    case 5: return x >= v;
    case 6: return x <= v;
    case 7: return x != v;
    default: return false;
    }
}

// The low six bits are three two-bit codes: action 0x15 gives Start, Increment and a capture.
SimTriggerBranch DecodeProgramBranch(int step, uint8_t action)
{
    constexpr int kTargetCapture = 1;
    SimTriggerBranch branch;
    branch.step = step;
    branch.captures = ((action >> 4) & 3) == kTargetCapture;
    branch.timer = SimTimerAction(action & 3);
    branch.counter = SimCounterAction((action >> 2) & 3);
    return branch;
}

uint64_t CTriggerEvaluator::TimerTicks(uint64_t time) const
{
    // Units are summed before the division, so stopping loses no fraction: at 10 units per tick, 7
    // held and 5 running units read as 1 tick.
    const uint64_t units = m_timerHeld + (m_timerRunning ? time - m_timerSince : 0);
    return units / m_unitsPerTick;
}

bool CTriggerEvaluator::BusHolds(const SimTriggerStep& s, uint32_t sample) const
{
    const uint32_t x = sample & s.mask;
    bool bus = CompareCode(s.compare, x, s.value);
    if (s.secondIsPrevious) {
        // The first sample has no predecessor, so this half of an edge cannot hold there.
        const bool before = m_havePrevious && CompareCode(s.compare2, m_previous & s.mask, s.value2);
        bus = s.andCompares ? bus && before : bus || before;
    } else if (s.compare2) {
        const bool second = CompareCode(s.compare2, x, s.value2);
        bus = s.andCompares ? bus && second : bus || second;
    }
    if (s.needsChange) bus = bus && m_havePrevious && ((sample ^ m_previous) & s.mask);
    return bus;
}

void CTriggerEvaluator::Act(const SimTriggerBranch& branch, uint64_t time)
{
    switch (branch.timer) {
    case SimTimerAction::Start:
        // A repeated Start must not move the start time, or the units counted since the first one
        // would be lost.
        if (!m_timerRunning) m_timerSince = time;
        m_timerRunning = true;
        break;
    case SimTimerAction::Stop:
        if (m_timerRunning) m_timerHeld += time - m_timerSince;
        m_timerRunning = false;
        break;
    case SimTimerAction::Clear:
        m_timerHeld = 0;
        m_timerSince = time;
        break;
    case SimTimerAction::None: break;
    }
    switch (branch.counter) {
    case SimCounterAction::Increment: ++m_counter; break;
    case SimCounterAction::Decrement: --m_counter; break;
    case SimCounterAction::Clear: m_counter = 0; break;
    case SimCounterAction::None: break;
    }
    m_step = branch.step;
}

bool CTriggerEvaluator::Fires(const SimTriggerStep& s, uint32_t sample, uint64_t time)
{
    const uint64_t measured = s.countIsTimer ? TimerTicks(time) : m_counter;
    const bool count = CompareCode(s.countCompare, uint32_t(std::min<uint64_t>(measured, UINT32_MAX)), s.count);
    const bool bus = BusHolds(s, sample);
    const bool holds = s.busAndCount ? bus && count : bus || count;
    const SimTriggerBranch& branch = holds ? s.then : s.otherwise;
    Act(branch, time);
    m_previous = sample;
    m_havePrevious = true;
    return branch.captures;
}

}  // namespace vynsim
