#pragma once
// The settings page's threshold verify worker. It lives as long as the page's window: the page
// starts it when the window is made, hands it a pod to verify (the page's WM_AUTO_ADJUST), and
// stops it when the window goes. A request only wakes it: the analyzer offers nothing to verify
// a threshold against, so it touches no hardware. It is stopped by request and joined, never
// terminated, and its wake-ups belong to this page alone.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qx8351 {

// The page message that asks for a verify; wparam: the pod (0 or 1).
inline constexpr unsigned kAutoAdjustMessage = 0x0FB9;

class CVltAutoVerify {
public:
    struct Request {
        int pod = 0;
        std::string label;  // what the page shows meanwhile
        double low = -4.0, high = 4.0;
    };

    ~CVltAutoVerify();  // stops and joins
    void Start();
    // Gives the worker its next pod and wakes it.
    void Verify(const Request& request);
    // Asks the worker to end and joins it.
    void Stop();

    bool Running() const { return m_thread.joinable(); }
    int Wakes() const;
    Request LastRequest() const;

private:
    void Loop();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_work = false;
    bool m_end = false;
    int m_wakes = 0;
    Request m_request;
};

}  // namespace qx8351
