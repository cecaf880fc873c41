#pragma once
// Pausing a polling thread without suspending it. A thread that polls a device in cycles calls
// Checkpoint() between cycles; Pause() makes it park there, Resume() lets it go on. A running
// thread is never stopped from outside, so it can never be parked while it holds a lock or is
// half-way through an exchange with the device (which suspending it could do).
#include <condition_variable>
#include <mutex>

#include "platform/core/Export.h"
#include "platform/core/Types.h"

class PLATFORM_API CPollGate {
public:
    // Asks the poller to park at its next checkpoint. With waitMs, also waits until it has
    // parked (or has stopped); returns whether it did within the time. Never call with a wait
    // from the poller itself.
    bool Pause(DWORD waitMs = 0);
    // Lets a parked poller go on; returns at once.
    void Resume();
    // Ends the poller's next (or current) Checkpoint with false, paused or not.
    void Stop();
    // Clears a Stop so that a new poller may use the gate.
    void Restart();

    // Called by the poller between cycles: parks while paused; false when it should end.
    bool Checkpoint();
    // Called by the poller when a cycle is done, so Resume's caller can wait for a fresh one.
    void CycleDone();
    // Waits until a cycle has ended after this call (or the poller stopped); false on time-out.
    bool WaitForNextCycle(DWORD waitMs);
    // The cycles ended so far, and a wait until more than `seen` have (or the poller stopped),
    // for a caller that must count a cycle which may end before it starts waiting.
    unsigned long long Cycles() const;
    bool WaitForCycleAfter(unsigned long long seen, DWORD waitMs);
    // Called by the poller between cycles: waits up to waitMs, less when a pause, a resume or a
    // stop has been asked for since its last Checkpoint (the next one then parks, goes on or
    // ends it).
    void Rest(DWORD waitMs);

    bool IsPaused() const;
    bool IsParked() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_pauseRequested = false;
    bool m_parked = false;
    bool m_stopped = false;
    unsigned long long m_cycles = 0;
    unsigned long long m_requests = 0;  // pauses, resumes and stops asked for so far
    unsigned long long m_requestsAtCycleStart = 0;
};
