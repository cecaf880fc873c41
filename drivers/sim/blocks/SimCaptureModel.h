#pragma once
// What every simulated analyzer tells a driver test, whatever its family: the faults it can be
// given, how fast its simulated time runs, and what its last capture recorded, so the harness
// (harness/DriverHarness.h) can compare a driver's samples with the signal the model drove.
#include <cstdint>
#include <string>

#include "FaultInjector.h"

namespace vynsim {

// What the last capture recorded, for tests to compare the driver's samples with.
struct SimCaptureRecord {
    bool triggered = false;
    uint64_t triggerSample = 0;  // sample number (from the capture start) of the trigger
    uint32_t channelMask = 0;    // channels recorded
    uint32_t carrierBit = 0;     // compressed: the channel that carries channel 31
    bool compressed = false;
    bool doubleRate = false;
    uint64_t samplesTaken = 0;  // samples the capture has taken so far (0 where a model does not count them)
};

class ISimCaptureModel {
public:
    virtual ~ISimCaptureModel() = default;
    virtual const std::string& DevicePath() const = 0;
    virtual void InjectFault(SimFault fault, int skip = 0) = 0;
    // Simulated time: the samples a running capture records between two status reads.
    virtual void SetSamplesPerPoll(uint64_t samples) = 0;
    virtual SimCaptureRecord LastCapture() const = 0;
    // The group word the driver must show for a sample number of the last capture (the
    // channels it recorded, at the levels the generator drove).
    virtual uint32_t ExpectedSample(uint64_t sampleNumber) const = 0;
    // The channels of the expected words that a comparison may use (for example without a
    // channel that carried another).
    virtual uint32_t ComparableChannels() const = 0;
};

}  // namespace vynsim
