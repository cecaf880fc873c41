#pragma once
// The state a document shares with the acquisition thread: the run request and the state the
// thread last acted on, the trigger count, the device status record with the channel levels taken
// from it, the device information, the sample rate and the trigger capabilities. Numbers are atomic; the status record and
// levels are copied whole under a lock, so no reader ever sees half of one update.
#include <atomic>
#include <mutex>

#include "DeviceRecords.h"

enum RunRequest : int {
    kRunNone = 0,  // no run, or stop
    kRunSingle = 1,
    kRunRepeated = 2,
};

class CDocumentRunState {
public:
    std::atomic<int> runRequest{kRunNone};
    std::atomic<int> lastRunState{kRunNone};
    std::atomic<int> triggerCount{0};
    std::atomic<float> sampleRate{0.0f};
    std::atomic<DWORD> triggerCaps{0};

    DeviceStatus GetStatus() const;
    void SetStatus(const DeviceStatus& status);
    // Sets the status's Progress alone.
    void SetProgress(BYTE percent);
    // The two live level samples (Levels, PrevLevels) as the last pass copied them.
    void GetLevels(ChannelMask levels[2]) const;
    void TakeLevelsFromStatus();
    // The last device information (the UI thread refreshes it, the thread reads it before a start).
    DeviceInfo GetDeviceInfo() const;
    void SetDeviceInfo(const DeviceInfo& info);

private:
    mutable std::mutex m_lock;
    DeviceStatus m_status{};
    ChannelMask m_levels[2];
    DeviceInfo m_info{};
};
