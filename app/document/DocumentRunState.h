#pragma once
// The state a document shares with the acquisition thread: the run request and the state the
// thread last acted on, the trigger count, the device status record with the channel levels taken
// from it, the device information, the sample rate and the trigger capabilities. Numbers are atomic; the status record and
// levels are copied whole under a lock, so no reader ever sees half of one update.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "DeviceRecords.h"

enum RunRequest : int {
    kRunNone = 0,  // no run, or stop
    kRunSingle = 1,
    kRunRepeated = 2,
};

// Turns at a document's capture and its files: a save of the document, and the acquisition
// thread's completion of a capture (reading it from the driver, then writing the repeated-run
// files), each hold the turn, so no two saves of one document ever run at once and no capture is
// read into the driver while a save writes the one before. A holder asking again is refused, as
// is anyone while it is held: the turn is never taken twice.
class CDocumentTurn {
public:
    bool TryTake();
    // Waits until free (for a thread that serves no window).
    void Take();
    void Give();

    class Hold {
    public:
        explicit Hold(CDocumentTurn& turn) : m_turn(turn) { m_turn.Take(); }
        // A turn the caller has taken already.
        Hold(CDocumentTurn& turn, std::adopt_lock_t) : m_turn(turn) {}
        ~Hold() { m_turn.Give(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        CDocumentTurn& m_turn;
    };

private:
    std::mutex m_lock;
    std::condition_variable m_given;
    bool m_taken = false;
};

class CDocumentRunState {
public:
    std::atomic<int> runRequest{kRunNone};
    std::atomic<int> lastRunState{kRunNone};
    std::atomic<int> triggerCount{0};
    std::atomic<float> sampleRate{0.0f};
    std::atomic<DWORD> triggerCaps{0};
    CDocumentTurn turn;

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
