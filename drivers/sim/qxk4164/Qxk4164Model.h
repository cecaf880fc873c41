#pragma once
// The simulated QXK4164 behind the framed register protocol: it checks each request header and
// framing, runs the register access and answers with data and a scrambled status block. Sample
// memory holds a generated pattern for both groups. A capture starts when the control byte's run
// bits are cleared while the control word holds an arm pattern, and completes at once, its write
// pointer at kWritePointer; the lanes answer as sample memory only while the control word selects
// their bank. The analyzer keeps writing for 35 ns after the last sample, so at 100 MHz captured
// sample j lies at address j - 3 (CapturedSample).
#include <cstdint>
#include <map>
#include <vector>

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
    static constexpr uint32_t kWritePointer = 0x1003;
    explicit CQxk4164Model(Config config);

    // One exchange of the framed protocol on channel 1: false when the request is not one.
    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t timeoutMs);

    static constexpr uint32_t kLatency100MHz = 3;
    static constexpr std::size_t kStoreSamplesMinusLatency = qxk4164wire::kStoreSamples - kLatency100MHz;
    uint32_t CapturedSample(int group, uint32_t j) const
    {
        const std::size_t at = (j + kStoreSamplesMinusLatency) % qxk4164wire::kStoreSamples;
        return group == 0 ? group0[at] : group1[at];
    }
    // In double rate the analyzer keeps two group-0 words per address: the first-phase lanes
    // (0x90-0x93, group0) hold the even 200 MHz samples one address late, the second-phase lanes
    // (0x10-0x13, group0Second) the odd ones two addresses early. Captured sample j of a capture
    // whose write pointer the driver doubles lies at 200 MHz sample j - 7 (35 ns at 5 ns).
    static constexpr int64_t kLatency200MHz = 7;
    uint32_t CapturedDoubleRateSample(uint32_t j) const
    {
        const int64_t n = int64_t(j) - kLatency200MHz;
        const int64_t m = n % 2 == 0 ? (n - 2) / 2 : (n + 3) / 2;
        const std::size_t at = std::size_t((m % int64_t(qxk4164wire::kStoreSamples) + qxk4164wire::kStoreSamples) %
                                           qxk4164wire::kStoreSamples);
        return n % 2 == 0 ? group0[at] : group0Second[at];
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

    Config config_;
    std::map<uint16_t, uint32_t> regs_;
    uint32_t address_ = 0;
    uint32_t controlPattern_ = 0;  // the pattern the control word register holds
    bool configDone_;              // the configuration image is loaded
};

}  // namespace sim
