#pragma once
// Simulated time for a simulated analyzer: nothing in a test waits for real. The analyzer's time
// moves when the host looks at it: every status read lets a running capture record
// `samplesPerPoll` samples and moves the idle clock by a fixed number of base-clock ticks, so a
// test that polls as the host does sees a capture progress and complete, at any rate.
// Time-outs and late replies are faults (FaultInjector.h): a reply that is not there when the
// host reads is a time-out at once.
#include <cstdint>

namespace vynsim {

class CSimTime {
public:
    static constexpr uint64_t kIdleTicksPerPoll = 12345;  // ticks between two status reads

    uint64_t Now() const { return m_tick; }
    uint64_t SamplesPerPoll() const { return m_samplesPerPoll; }
    void SetSamplesPerPoll(uint64_t samples) { m_samplesPerPoll = samples ? samples : 1; }
    // One status read: the idle clock moves on.
    void Poll() { m_tick += kIdleTicksPerPoll; }

private:
    uint64_t m_tick = 0;
    uint64_t m_samplesPerPoll = 32768;
};

}  // namespace vynsim
