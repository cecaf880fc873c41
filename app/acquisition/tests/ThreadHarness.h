#pragma once
// The acquisition thread as the program runs it: a main-frame window on the test's UI thread that
// handles WM_READ_DATA, the window host, and a clock whose sleeps are recorded and last 1 ms.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/AcquisitionThread.h"
#include "acquisition/WindowAcquisitionHost.h"
#include "document/VynTraceDoc.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/UiApp.h"

namespace vyn::testing {

class FrameWindow : public CWnd {
public:
    FrameWindow()
    {
        vyn::ui::EnsureApplication();
        MapMessage(WM_READ_DATA, [this](WPARAM w, LPARAM) {
            // The UI thread reads the named document's device.
            readOnUiThread = std::this_thread::get_id() == uiThread;
            reinterpret_cast<CVynTraceDoc*>(w)->Device()->VLI_ReadData();
            ++reads;
            return LRESULT(0);
        });
        MapMessage(WM_UPDATE_STATUS, [this](WPARAM, LPARAM) {
            ++statusUpdates;
            return LRESULT(0);
        });
        CreateEx(0, nullptr, "frame", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    }
    std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> reads{0};
    std::atomic<int> statusUpdates{0};
    std::atomic<bool> readOnUiThread{false};
};

class RecordedSleepClock : public IClock {
public:
    ULONGLONG NowMs() override { return now; }
    void SleepMs(DWORD milliseconds) override
    {
        {
            std::lock_guard lock(m_lock);
            sleeps.push_back(milliseconds);
        }
        now += milliseconds;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<DWORD> Sleeps()
    {
        std::lock_guard lock(m_lock);
        return sleeps;
    }
    std::atomic<ULONGLONG> now{0};

private:
    std::mutex m_lock;
    std::vector<DWORD> sleeps;
};

}  // namespace vyn::testing
