/*
 * Runs one voltage sweep at a time on a worker thread that waits for requests. Request fills the
 * pending fields under the lock and wakes Run, which moves them to locals, sweeps without holding
 * the lock, stores the result and posts a message to the target. The destructor raises the stop
 * and ending flags, then waits for the sweep and the thread in turn.
 */
#include "Calibration.h"

#include <cstring>

#include "platform/core/Trace.h"

namespace gen1 {

// What the worker thread uses: kept alive by the thread itself, so a thread left to end on its
// own never reaches a freed object.
struct CVltAutoVerify::Shared {
    explicit Shared(SweepFn fn) : sweep(std::move(fn)) {}
    SweepFn sweep;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    bool pending = false;
    bool running = false;
    bool ending = false;
    bool ended = false;  // the thread has left its loop
    std::atomic<bool> stop{false};
    int pod = 0;
    CWnd* target = nullptr;
    std::shared_ptr<CWorkerProgress> progress;
    float result = 0;
};

CVltAutoVerify::CVltAutoVerify(SweepFn sweep, CalibrationEndLimits limits)
    : m_shared(std::make_shared<Shared>(std::move(sweep))),
      m_limits(limits),
      m_thread([shared = m_shared] { Run(shared); })
{}

CVltAutoVerify::~CVltAutoVerify()
{
    Shared& s = *m_shared;
    // Atomic and set before the lock is taken, since the sweep polls it without locking.
    s.stop = true;
    std::unique_lock guard(s.lock);
    // Set under the lock, so the worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    s.ending = true;
    s.wake.notify_all();
    if (!s.idle.wait_for(guard, std::chrono::milliseconds(m_limits.stopWaitMs), [&s] { return !s.running; }))
        VYN_TRACE("gen1", "calibration: the sweep did not stop within %d ms", m_limits.stopWaitMs);
    if (!s.idle.wait_for(guard, std::chrono::milliseconds(m_limits.endWaitMs), [&s] { return s.ended; })) {
        VYN_TRACE("gen1", "calibration: the worker did not end within a further %d ms; it is left to end on its own",
                  m_limits.endWaitMs);
        guard.unlock();
        m_thread.detach();
        return;
    }
    guard.unlock();
    // Short wait: ended is already set, so the thread only has to return.
    m_thread.join();
}

bool CVltAutoVerify::Request(int pod, CWnd* target, std::shared_ptr<CWorkerProgress> progress)
{
    Shared& s = *m_shared;
    {
        std::lock_guard guard(s.lock);
        if (s.pending || s.running || s.ending) return false;
        s.pod = pod;
        s.target = target;
        s.progress = std::move(progress);
        s.pending = true;
    }
    s.wake.notify_all();
    return true;
}

bool CVltAutoVerify::Busy() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->pending || m_shared->running;
}

float CVltAutoVerify::TakeResult() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->result;
}

void CVltAutoVerify::Run(const std::shared_ptr<Shared>& shared)
{
    Shared& s = *shared;
    // Called with the lock held, as both flags belong to it.
    auto leave = [&s] {
        s.ended = true;
        s.idle.notify_all();
    };
    for (;;) {
        int pod = 0;
        CWnd* target = nullptr;
        std::shared_ptr<CWorkerProgress> progress;
        {
            std::unique_lock guard(s.lock);
            s.wake.wait(guard, [&s] { return s.pending || s.ending; });
            // Ending is tested first, so a request still pending at that point is dropped.
            if (s.ending) return leave();
            s.pending = false;
            s.running = true;
            pod = s.pod;
            target = s.target;
            progress = std::move(s.progress);
        }
        float volts = 0;
        const bool found = s.sweep(
            pod, &volts,
            [&progress](int percent) {
                if (progress) progress->Post(percent);
            },
            [&s] { return s.stop.load(); });
        {
            std::lock_guard guard(s.lock);
            s.result = volts;
            s.running = false;
            s.idle.notify_all();
            if (s.ending) return leave();  // the page is going: it takes no result
        }
        // running is already clear, so the page can request the next sweep as soon as it handles
        // this message.
        target->PostMessage(WM_THRESHOLD_RESULT, WPARAM(pod), found ? 1 : 0);
    }
}

}  // namespace gen1
