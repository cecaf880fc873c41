/*
 * Runs one thread that sleeps until Verify or Stop sets a flag under m_lock. Requests share a
 * single slot, so two that arrive before the thread wakes count as one wake and the later one
 * stays.
 */
#include "AutoVerify.h"

namespace qx8351 {

CVltAutoVerify::~CVltAutoVerify() { Stop(); }

void CVltAutoVerify::Start()
{
    if (Running()) return;
    {
        std::lock_guard lock(m_lock);
        // Clearing both flags lets the worker start again after a Stop.
        m_end = false;
        m_work = false;
    }
    m_thread = std::thread([this] { Loop(); });
}

void CVltAutoVerify::Verify(const Request& request)
{
    std::lock_guard lock(m_lock);
    m_request = request;
    m_work = true;
    m_wake.notify_all();
}

void CVltAutoVerify::Stop()
{
    if (!Running()) return;
    {
        std::lock_guard lock(m_lock);
        m_end = true;
        m_wake.notify_all();
    }
    m_thread.join();
}

int CVltAutoVerify::Wakes() const
{
    std::lock_guard lock(m_lock);
    return m_wakes;
}

CVltAutoVerify::Request CVltAutoVerify::LastRequest() const
{
    std::lock_guard lock(m_lock);
    return m_request;
}

void CVltAutoVerify::Loop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_work || m_end; });
        // Tested before the work flag, so a stop drops a pending request.
        if (m_end) return;
        m_work = false;
        ++m_wakes;
    }
}

}  // namespace qx8351
