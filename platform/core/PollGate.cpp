/*
 * Holds a polling thread between its cycles by means of flags and counters kept under one mutex.
 * The poller passes through Checkpoint before a cycle, and reports with CycleDone after it;
 * callers set a flag, raise m_requests and notify, and each waiter tests its own condition again.
 * A stop outlasts the poller it ended, so Restart must come before a new one.
 */
#include "platform/core/PollGate.h"

#include <chrono>

static std::chrono::milliseconds Millis(DWORD ms) { return std::chrono::milliseconds(ms); }

bool CPollGate::Pause(DWORD waitMs)
{
    std::unique_lock guard(m_lock);
    m_pauseRequested = true;
    ++m_requests;
    m_changed.notify_all();
    if (waitMs == 0) return m_parked || m_stopped;
    return m_changed.wait_for(guard, Millis(waitMs), [&] { return m_parked || m_stopped; });
}

void CPollGate::Resume()
{
    std::lock_guard guard(m_lock);
    m_pauseRequested = false;
    ++m_requests;
    m_changed.notify_all();
}

void CPollGate::Stop()
{
    std::lock_guard guard(m_lock);
    m_stopped = true;
    ++m_requests;
    m_changed.notify_all();
}

void CPollGate::Restart()
{
    std::lock_guard guard(m_lock);
    m_stopped = false;
}

bool CPollGate::Checkpoint()
{
    std::unique_lock guard(m_lock);
    if (m_pauseRequested && !m_stopped) {
        // Resume followed at once by Pause may find the poller still waiting here: it stays, and
        // m_parked rightly remains true.
        m_parked = true;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return !m_pauseRequested || m_stopped; });
        m_parked = false;
    }
    // Read after parking, so requests already answered don't shorten the next Rest. From 5, a
    // pause and resume during the cycle make 7, and Rest returns at once.
    m_requestsAtCycleStart = m_requests;
    return !m_stopped;
}

void CPollGate::CycleDone()
{
    std::lock_guard guard(m_lock);
    ++m_cycles;
    m_changed.notify_all();
}

// A cycle already under way counts when it ends.
bool CPollGate::WaitForNextCycle(DWORD waitMs) { return WaitForCycleAfter(Cycles(), waitMs); }

unsigned long long CPollGate::Cycles() const
{
    std::lock_guard guard(m_lock);
    return m_cycles;
}

bool CPollGate::WaitForCycleAfter(unsigned long long seen, DWORD waitMs)
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, Millis(waitMs), [&] { return m_cycles > seen || m_stopped; });
}

void CPollGate::Rest(DWORD waitMs)
{
    // Any request since the cycle began counts, a pause already taken back by a resume included.
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, Millis(waitMs),
                       [&] { return m_pauseRequested || m_stopped || m_requests != m_requestsAtCycleStart; });
}

bool CPollGate::IsPaused() const
{
    std::lock_guard guard(m_lock);
    return m_pauseRequested;
}

bool CPollGate::IsParked() const
{
    std::lock_guard guard(m_lock);
    return m_parked;
}
