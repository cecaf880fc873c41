#pragma once
// Progress from a worker thread to a window of the UI thread. The worker may report as often as
// it likes; the window receives `message` with wParam = the latest value, at most one message
// waiting at a time, so a fast worker never floods the UI thread's queue with stale values.
#include <memory>

#include "platform/core/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"

class PLATFORM_API CWorkerProgress {
public:
    CWorkerProgress(HWND target, UINT message);
    // After destruction nothing more reaches the window, not even a value already on its way.
    ~CWorkerProgress();
    CWorkerProgress(const CWorkerProgress&) = delete;
    CWorkerProgress& operator=(const CWorkerProgress&) = delete;

    // Any thread. A value equal to the last one posted sends nothing.
    void Post(int value);
    int LastPosted() const;

private:
    struct State;
    // Runs on the UI thread: hands the newest value to the window.
    static void Deliver(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
};
