#pragma once
// A background thread that runs one poll every period until it is asked to stop. It is paused
// and resumed by request (it finishes the cycle it is in, then skips polls), and stopped by
// request and joined: it is never terminated or suspended from outside, so it never leaves a
// lock held. Resume waits for a fresh cycle, so the caller sees a result taken after it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace gen2 {

class CStatusPoller {
public:
    CStatusPoller(std::function<void()> poll, std::chrono::milliseconds period);
    ~CStatusPoller();  // stops and joins
    CStatusPoller(const CStatusPoller&) = delete;
    CStatusPoller& operator=(const CStatusPoller&) = delete;

    bool Running() const;
    // Starts the thread when it is not running and waits up to `firstCycle` for its first poll;
    // resumes it (and waits for a fresh poll) when it is paused.
    bool StartOrResume(std::chrono::milliseconds firstCycle);
    void Pause();
    // Asks the thread to stop and joins it.
    void Stop();

private:
    void Loop();
    bool WaitForCycleAfter(uint64_t cycle, std::chrono::milliseconds limit, std::unique_lock<std::mutex>& lock);

    std::function<void()> m_poll;
    std::chrono::milliseconds m_period;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // to the thread: stop, resume
    std::condition_variable m_cycled;  // from the thread: a cycle ended
    std::thread m_thread;
    bool m_stop = false;
    bool m_paused = false;
    bool m_resumed = false;
    uint64_t m_cycles = 0;
};

}  // namespace gen2
