#include "StatusPoller.h"

namespace gen2 {

CStatusPoller::CStatusPoller(std::function<void()> poll, std::chrono::milliseconds period)
    : m_poll(std::move(poll)),
      m_period(period)
{}

CStatusPoller::~CStatusPoller() { Stop(); }

bool CStatusPoller::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_thread.joinable() && !m_stop;
}

bool CStatusPoller::WaitForCycleAfter(uint64_t cycle, std::chrono::milliseconds limit,
                                      std::unique_lock<std::mutex>& lock)
{
    return m_cycled.wait_for(lock, limit, [&] { return m_cycles > cycle || m_stop; });
}

bool CStatusPoller::StartOrResume(std::chrono::milliseconds firstCycle)
{
    std::unique_lock lock(m_mutex);
    const uint64_t seen = m_cycles;
    if (!m_thread.joinable()) {
        m_stop = false;
        m_paused = false;
        m_thread = std::thread([this] { Loop(); });
        return WaitForCycleAfter(seen, firstCycle, lock);
    }
    if (!m_paused) return true;
    m_paused = false;
    m_resumed = true;
    m_wake.notify_all();
    return WaitForCycleAfter(seen, firstCycle, lock);
}

void CStatusPoller::Pause()
{
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void CStatusPoller::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    m_thread = std::thread();
}

void CStatusPoller::Loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_paused) {
            lock.unlock();
            m_poll();
            lock.lock();
        }
        ++m_cycles;
        m_cycled.notify_all();
        // A resume wakes the thread early, to poll again at once.
        m_wake.wait_for(lock, m_period, [this] { return m_stop || m_resumed; });
        m_resumed = false;
    }
}

}  // namespace gen2
