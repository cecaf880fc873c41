#pragma once
// The first-use threshold self-test and the calibration file that keeps its result.
//
// The self-test sweeps both DAC words and finds the four codes at which the comparators switch;
// it waits 50 ms after each code (Sleep, so tests run it on a fake clock), reports its progress
// and can be cancelled. The user is told through ISelfTestPrompt, whose notices must not block
// the acquisition thread that configures the analyzer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "CommandLayer.h"
#include "Protocol.h"

namespace qx7134 {

class ISelfTestPrompt {
public:
    virtual ~ISelfTestPrompt() = default;
    // A notice for the user ("the test takes a few minutes", "finished"); returns at once.
    virtual void Notify(const char* text) = 0;
    virtual void Progress(int percent) = 0;
    virtual bool Cancelled() = 0;
    // The run has ended (found, failed or cancelled): whatever shows its progress goes away.
    virtual void Done() {}
};

// The self-test on a thread of its own, so that the acquisition thread that configures the
// analyzer goes on polling meanwhile. One run at a time; ending the object stops a running one
// and waits for it (on the UI thread serving the run's requests to it meanwhile).
class CSelfTestThread {
public:
    CSelfTestThread() = default;
    ~CSelfTestThread() { Stop(); }
    CSelfTestThread(const CSelfTestThread&) = delete;
    CSelfTestThread& operator=(const CSelfTestThread&) = delete;

    // Starts run(stopRequested) unless one is running.
    bool Start(std::function<void(const std::atomic<bool>& stopRequested)> run);
    bool Running() const { return m_running.load(); }
    void Stop();

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};

// A prompt that also reports cancelled once the owner asks the run to stop.
class CStoppablePrompt : public ISelfTestPrompt {
public:
    CStoppablePrompt(ISelfTestPrompt& inner, const std::atomic<bool>& stop) : m_inner(inner), m_stop(stop) {}
    void Notify(const char* text) override { m_inner.Notify(text); }
    void Progress(int percent) override { m_inner.Progress(percent); }
    bool Cancelled() override { return m_stop.load() || m_inner.Cancelled(); }
    void Done() override { m_inner.Done(); }

private:
    ISelfTestPrompt& m_inner;
    const std::atomic<bool>& m_stop;
};

// Runs the sweeps; nothing when a code is not found, a transfer failed or the user cancelled.
std::optional<Calibration> RunSelfTest(CCommandLayer& link, ISelfTestPrompt& prompt);

// "<user data folder>/Hardware/QX7134/AdjustData": the device number, then the four codes.
std::string CalibrationFilePath();
std::optional<Calibration> LoadCalibration(const std::string& path, uint32_t deviceNumber);
bool SaveCalibration(const std::string& path, uint32_t deviceNumber, const Calibration& calibration);

}  // namespace qx7134
