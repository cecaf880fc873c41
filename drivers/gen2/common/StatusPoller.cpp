/*
 * Runs the poll on a thread of its own, one cycle after another with a rest between, while the
 * gate carries pause, resume and stop requests to Loop.
 */
#include "StatusPoller.h"

namespace gen2 {

namespace {
DWORD Millis(std::chrono::milliseconds ms) { return static_cast<DWORD>(ms.count()); }
}  // namespace

CStatusPoller::CStatusPoller(std::function<void()> poll, std::chrono::milliseconds period)
    : m_poll(std::move(poll)),
      m_period(period)
{}

CStatusPoller::~CStatusPoller() { Stop(); }

bool CStatusPoller::StartOrResume(std::chrono::milliseconds firstCycle)
{
    // Read before starting or resuming, so that a cycle ending at once still counts as new.
    const unsigned long long seen = m_gate.Cycles();
    if (!m_thread.joinable()) {
        m_gate.Restart();
        m_gate.Resume();
        m_thread = std::thread([this] { Loop(); });
    } else if (m_gate.IsPaused()) {
        m_gate.Resume();
    } else {
        return true;
    }
    return m_gate.WaitForCycleAfter(seen, Millis(firstCycle));
}

void CStatusPoller::Stop()
{
    // The request must precede the join, which otherwise waits on a loop nobody told to end.
    m_gate.Stop();
    if (m_thread.joinable()) m_thread.join();
}

void CStatusPoller::Loop()
{
    while (m_gate.Checkpoint()) {
        m_poll();
        m_gate.CycleDone();
        m_gate.Rest(Millis(m_period));
    }
}

}  // namespace gen2
