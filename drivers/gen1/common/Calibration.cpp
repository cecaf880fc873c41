#include "Calibration.h"

#include <cstring>

#include "platform/core/Trace.h"

namespace gen1 {

CVltAutoVerify::CVltAutoVerify(SweepFn sweep) : m_sweep(std::move(sweep)), m_thread([this] { Run(); }) {}

CVltAutoVerify::~CVltAutoVerify()
{
    m_stop = true;
    {
        std::unique_lock guard(m_lock);
        m_ending = true;
        m_wake.notify_all();
        if (!m_idle.wait_for(guard, std::chrono::milliseconds(kEndWaitMs), [this] { return !m_running; }))
            VYN_TRACE("gen1", "calibration: the sweep did not stop within %d ms", kEndWaitMs);
    }
    m_thread.join();
}

bool CVltAutoVerify::Request(int pod, CWnd* target, std::shared_ptr<CWorkerProgress> progress)
{
    {
        std::lock_guard guard(m_lock);
        if (m_pending || m_running || m_ending) return false;
        m_pod = pod;
        m_target = target;
        m_progress = std::move(progress);
        m_pending = true;
    }
    m_wake.notify_all();
    return true;
}

bool CVltAutoVerify::Busy() const
{
    std::lock_guard guard(m_lock);
    return m_pending || m_running;
}

float CVltAutoVerify::TakeResult() const
{
    std::lock_guard guard(m_lock);
    return m_result;
}

void CVltAutoVerify::Run()
{
    for (;;) {
        int pod = 0;
        CWnd* target = nullptr;
        std::shared_ptr<CWorkerProgress> progress;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_pending || m_ending; });
            if (m_ending) return;
            m_pending = false;
            m_running = true;
            pod = m_pod;
            target = m_target;
            progress = std::move(m_progress);
        }
        float volts = 0;
        const bool found = m_sweep(
            pod, &volts,
            [&progress](int percent) {
                if (progress) progress->Post(percent);
            },
            [this] { return m_stop.load(); });
        {
            std::lock_guard guard(m_lock);
            m_result = volts;
            m_running = false;
            m_idle.notify_all();
            if (m_ending) return;  // the page is going: it takes no result
        }
        target->PostMessage(WM_THRESHOLD_RESULT, WPARAM(pod), found ? 1 : 0);
    }
}

}  // namespace gen1
