#pragma once
// The simulated QXK4164 behind the framed register protocol: it checks each request header and
// framing, runs the register access and answers with data and a scrambled status block. Sample
// memory holds a generated pattern for both groups until a capture writes the signal generator's
// levels into group 0. A capture starts when the control byte's run bits are cleared while the
// control word holds an arm pattern, and runs in simulated time, a number of samples at each read
// of the status register: from address 0 it writes the pre-trigger addresses, then runs the loaded
// trigger steps once a sample until they capture, writes the post-trigger addresses from the
// trigger on and, for the 35 ns it takes to stop, a few addresses more; its write pointer then
// names the address after the last one written. Bit 2 of the control byte stops a capture that
// still waits, keeping what memory holds. The lanes answer as sample memory only while the control
// word selects their bank.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "drivers/sim/SignalGenerator.h"
#include "drivers/sim/blocks/TriggerEvaluator.h"
#include "drivers/sim/qxk4164/Qxk4164Wire.h"

namespace sim {

class CQxk4164Model {
public:
    struct Config {
        uint32_t modelCode = qxk4164wire::kModel101;
        uint16_t hardwareVersion = 5;
        bool fastCapable = false;
        bool configured = false;  // the image is already loaded
        std::size_t packetSize = 512;
    };
    explicit CQxk4164Model(Config config);

    // One exchange of the framed protocol on channel 1: false when the request is not one.
    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t timeoutMs);

    // What the last capture wrote: its first address, the addresses it filled, the pre-trigger
    // part of them, and the addresses written while it stopped; whether its trigger fired.
    struct Capture {
        uint32_t first = 0;
        uint32_t addresses = 0;
        uint32_t preTrigger = 0;
        uint32_t latency = 0;
        bool triggered = false;
    };
    const Capture& LastCapture() const { return capture_; }
    // Simulated time: the samples a running capture takes at each read of the status register.
    void SetSamplesPerPoll(uint64_t samples) { samplesPerPoll_ = samples ? samples : 1; }
    uint32_t WritePointer() const { return capture_.first + capture_.addresses + capture_.latency; }
    // Sample j of the last capture (single rate: one sample per address).
    uint32_t CapturedSample(int group, uint32_t j) const
    {
        const std::size_t at = (capture_.first + j) % qxk4164wire::kStoreSamples;
        return group == 0 ? group0[at] : group1[at];
    }
    // In double rate the analyzer keeps two group-0 words per address: 200 MHz sample n (counted
    // from the first sample of address 0) is kept, when odd, by the first-phase lanes (0x90-0x93,
    // group0) at address (n - 1) / 2 and, when even, by the second-phase lanes (0x10-0x13,
    // group0Second) two addresses late, at n / 2 + 2. Sample j of `count` samples that end 35 ns
    // (7 samples) before the write pointer, which counts addresses of two samples, is sample
    // 2 x pointer - 7 - count + j.
    static constexpr int64_t kLatency200MHz = 7;
    uint32_t CapturedDoubleRateSample(uint32_t j, uint32_t count) const
    {
        const int64_t n = 2 * int64_t(WritePointer()) - kLatency200MHz - int64_t(count) + int64_t(j);
        const bool odd = (n % 2 + 2) % 2 == 1;
        const int64_t address = odd ? (n - 1) / 2 : n / 2 + 2;
        const int64_t store = int64_t(qxk4164wire::kStoreSamples);
        const std::size_t at = std::size_t((address % store + store) % store);
        return odd ? group0[at] : group0Second[at];
    }
    std::size_t PacketSize() const { return config_.packetSize; }
    // Sample memory: the group words at each address (group 1 in lane order).
    std::vector<uint32_t> group0, group1, group0Second;
    // Fault injection: the status of exchange number n (counted from 0) carries a wrong checksum.
    int corruptChecksumAt = -1;
    // ... and so does every sample-memory read (mode 0x42) of this register.
    int corruptLaneReads = -1;
    // Register writes in arrival order (register, first data byte), for tests.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> writes;
    std::size_t imageBytes = 0;
    int exchanges = 0;

private:
    uint8_t ReadRegisterByte(uint16_t reg, std::size_t i) const;
    void Write(uint16_t reg, const uint8_t* data, std::size_t n);
    void Read(uint16_t reg, uint8_t mode, uint8_t* data, std::size_t n);
    void StartCapture();
    void Advance(uint64_t samples);
    void TakeSample();
    uint32_t WriteLevels();
    void EndCapture(uint8_t done);
    void StopCapture();

    Config config_;
    std::map<uint16_t, uint32_t> regs_;
    uint32_t address_ = 0;
    uint32_t controlPattern_ = 0;  // the pattern the control word register holds
    bool configDone_;              // the configuration image is loaded
    Capture capture_;

    // The trigger step registers, 32 bytes apart; the then- and else-steps reach the first 16.
    static constexpr std::size_t kStepStride = 32;
    static constexpr std::size_t kSteps = 16;
    std::vector<uint8_t> stepMemory_;
    std::array<vynsim::SimTriggerStep, kSteps> steps_{};  // as decoded when the capture started

    // The capture under way.
    vynsim::SignalGenerator generator_;
    vynsim::CTriggerEvaluator trigger_;
    uint64_t samplesPerPoll_ = 2 * qxk4164wire::kStoreSamples;
    bool running_ = false;
    uint64_t startTick_ = 0;        // the generator's tick of the capture's first sample
    uint64_t ticksPerAddress_ = 2;  // 5 ns ticks
    uint64_t written_ = 0;          // addresses written since the start
    uint64_t firstKept_ = 0;        // the first of them the capture keeps
    uint32_t postTrigger_ = 0;      // addresses still to write after the trigger
};

}  // namespace sim
