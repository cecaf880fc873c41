#pragma once
// Threshold calibration off the UI thread. CVltAutoVerify is the calibration worker of one device:
// every set-up page owns its own (no worker or event is shared between analyzers or with a page
// made again later), and it ends with its page. A request runs one sweep on the worker thread;
// progress goes to the progress window's channel and the result is posted to the page's window,
// so only the UI thread touches widgets.
//
//   WM_SPLASH_PROGRESS  (to the progress window) wParam = percent done
//   WM_THRESHOLD_RESULT (to the page) wParam = pod, lParam = 1 when a threshold was found; the
//                       volts are taken with TakeResult on the UI thread
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui/CWnd.h"
#include "platform/ui/WorkerProgress.h"

namespace gen1 {

constexpr UINT WM_SPLASH_PROGRESS = 0x0FBA;
constexpr UINT WM_THRESHOLD_RESULT = 0x0FBB;

// How long the end of a worker waits: first for the sweep to stop, then for its thread to end.
struct CalibrationEndLimits {
    int stopWaitMs = 5000;
    int endWaitMs = 5000;
};

class CVltAutoVerify {
public:
    // Runs the sweep for a pod: true with the threshold in *volts; progress(percent) on the way.
    // The sweep ends early, without a result, once stopped() says so.
    using SweepFn = std::function<bool(int pod, float* volts, const std::function<void(int)>& progress,
                                       const std::function<bool()>& stopped)>;
    static constexpr int kEndWaitMs = CalibrationEndLimits{}.stopWaitMs;

    explicit CVltAutoVerify(SweepFn sweep, CalibrationEndLimits limits = {});
    // Stops a running sweep and waits for it (the sweep looks at its stop between two voltages),
    // then for the thread to end, each wait within its limit. A sweep stuck in a transfer longer
    // than both is traced and left to end on its own: the thread keeps what it uses (its state
    // is shared with it) and no longer reaches the page.
    ~CVltAutoVerify();
    CVltAutoVerify(const CVltAutoVerify&) = delete;
    CVltAutoVerify& operator=(const CVltAutoVerify&) = delete;

    // Starts a sweep whose result goes to `target` and whose progress to `progress` (may be
    // empty). A request while one runs is refused (false): the running sweep keeps its pod.
    bool Request(int pod, CWnd* target, std::shared_ptr<CWorkerProgress> progress);
    bool Busy() const;
    float TakeResult() const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    CalibrationEndLimits m_limits;
    std::thread m_thread;
};

}  // namespace gen1
