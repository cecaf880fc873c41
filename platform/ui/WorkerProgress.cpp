/*
 * Merges a worker's progress values into single messages to a window. Post stores the value in a
 * state shared with the queued call, which may outlive the object, and queues Deliver only when
 * none is waiting. Deliver sends whatever value is newest by then: Post(1), Post(2), Post(3)
 * before the UI thread runs give one message with 3.
 */
#include "platform/ui/WorkerProgress.h"

#include <mutex>

#include "platform/ui/CWnd.h"
#include "platform/ui/UiApp.h"

struct CWorkerProgress::State {
    std::mutex lock;
    HWND target = nullptr;  // cleared when the poster goes
    UINT message = 0;
    int latest = 0;
    bool hasValue = false;
    bool deliveryQueued = false;
};

CWorkerProgress::CWorkerProgress(HWND target, UINT message) : m_state(std::make_shared<State>())
{
    m_state->target = target;
    m_state->message = message;
}

CWorkerProgress::~CWorkerProgress()
{
    std::lock_guard guard(m_state->lock);
    m_state->target = nullptr;
}

void CWorkerProgress::Post(int value)
{
    std::shared_ptr<State> state = m_state;
    {
        std::lock_guard guard(state->lock);
        if (state->hasValue && state->latest == value) return;
        state->latest = value;
        state->hasValue = true;
        if (state->deliveryQueued) return;  // the queued delivery will carry this value
        state->deliveryQueued = true;
    }
    vyn::ui::PostToUiThread([state] { Deliver(state); });
}

int CWorkerProgress::LastPosted() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->latest;
}

void CWorkerProgress::Deliver(const std::shared_ptr<State>& state)
{
    HWND target = nullptr;
    UINT message = 0;
    int value = 0;
    {
        std::lock_guard guard(state->lock);
        // Cleared under the same lock that reads the value, so a later Post queues a new delivery
        // and its value is not lost.
        state->deliveryQueued = false;
        target = state->target;
        message = state->message;
        value = state->latest;
    }
    // Sent without the lock, because the window's handler may call Post or destroy the object, and
    // both take it.
    if (target && ::IsWindow(target)) ::SendMessage(target, message, static_cast<WPARAM>(value), 0);
}
