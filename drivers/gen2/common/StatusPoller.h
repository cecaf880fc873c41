#pragma once
// A background thread that runs one poll every period until it is asked to stop. It is paused
// and resumed by request through the platform's poll gate (it finishes the cycle it is in, then
// parks between cycles), and stopped by request and joined: it is never terminated or suspended
// from outside, so it never leaves a lock held. Resume waits for a fresh cycle, so the caller
// sees a result taken after it.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/core/PollGate.h"

namespace gen2 {

class CStatusPoller {
public:
    CStatusPoller(std::function<void()> poll, std::chrono::milliseconds period);
    ~CStatusPoller();  // stops and joins
    CStatusPoller(const CStatusPoller&) = delete;
    CStatusPoller& operator=(const CStatusPoller&) = delete;

    bool Running() const { return m_thread.joinable(); }
    // Starts the thread when it is not running and waits up to `firstCycle` for its first poll;
    // resumes it (and waits for a fresh poll) when it is paused.
    bool StartOrResume(std::chrono::milliseconds firstCycle);
    void Pause() { m_gate.Pause(); }
    // Asks the thread to stop and joins it.
    void Stop();

private:
    void Loop();

    std::function<void()> m_poll;
    std::chrono::milliseconds m_period;
    CPollGate m_gate;
    std::thread m_thread;
};

}  // namespace gen2
