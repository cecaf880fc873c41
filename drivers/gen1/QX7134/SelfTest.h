#pragma once
// The first-use threshold self-test and the calibration file that keeps its result.
//
// The self-test sweeps both DAC words and finds the four codes at which the comparators switch;
// it waits 50 ms after each code (Sleep, so tests run it on a fake clock), reports its progress
// and can be cancelled. The user is told through ISelfTestPrompt, whose notices must not block
// the acquisition thread that configures the analyzer.
#include <cstdint>
#include <optional>
#include <string>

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
};

// Tells the user through the trace only, and is never cancelled. The driver uses it until the
// program hands it one that shows the notices on its UI thread.
class CTracePrompt : public ISelfTestPrompt {
public:
    void Notify(const char* text) override;
    void Progress(int) override {}
    bool Cancelled() override { return false; }
};

// Runs the sweeps; nothing when a code is not found, a transfer failed or the user cancelled.
std::optional<Calibration> RunSelfTest(CCommandLayer& link, ISelfTestPrompt& prompt);

// "<user data folder>/Hardware/QX7134/AdjustData": the device number, then the four codes.
std::string CalibrationFilePath();
std::optional<Calibration> LoadCalibration(const std::string& path, uint32_t deviceNumber);
bool SaveCalibration(const std::string& path, uint32_t deviceNumber, const Calibration& calibration);

}  // namespace qx7134
