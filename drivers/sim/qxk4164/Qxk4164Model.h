#pragma once
// The simulated QXK4164 behind the framed register protocol: it checks each request header and
// framing, runs the register access and answers with data and a scrambled status block. Sample
// memory holds a generated pattern for both groups; a capture completes as soon as it is armed,
// its write pointer at kWritePointer. The analyzer keeps writing for 35 ns after the last sample,
// so at 100 MHz captured sample j lies at address j - 3 (CapturedSample).
#include <cstdint>
#include <map>
#include <vector>

#include "FramedLink.h"
#include "Registers.h"

namespace sim {

class CQxk4164Model : public demo::IExchange {
public:
    struct Config {
        uint32_t modelCode = demo::kModel101;
        uint16_t hardwareVersion = 5;
        bool fastCapable = false;
        bool configured = false;  // the image is already loaded
        std::size_t packetSize = 512;
    };
    static constexpr uint32_t kWritePointer = 0x1003;
    explicit CQxk4164Model(Config config);

    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t timeoutMs) override;

    static constexpr uint32_t kLatency100MHz = 3;
    static constexpr std::size_t kStoreSamplesMinusLatency = demo::kStoreSamples - kLatency100MHz;
    uint32_t CapturedSample(int group, uint32_t j) const
    {
        const std::size_t at = (j + kStoreSamplesMinusLatency) % demo::kStoreSamples;
        return group == 0 ? group0[at] : group1[at];
    }
    std::size_t PacketSize() const { return config_.packetSize; }
    // Sample memory: the group words at each address (group 1 in lane order).
    std::vector<uint32_t> group0, group1;
    // Fault injection: the status of exchange number n (counted from 0) carries a wrong checksum.
    int corruptChecksumAt = -1;
    // ... and so does every lane read (more than 4 bytes) of this register.
    int corruptLaneReads = -1;
    // Register writes in arrival order (register, first data byte), for tests.
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> writes;
    std::size_t imageBytes = 0;
    int exchanges = 0;

private:
    uint8_t ReadRegisterByte(uint16_t reg, std::size_t i) const;
    void Write(uint16_t reg, const uint8_t* data, std::size_t n);
    void Read(uint16_t reg, uint8_t* data, std::size_t n);

    Config config_;
    std::map<uint16_t, uint32_t> regs_;
    uint32_t address_ = 0;
    bool imageSeen_ = false;
};

}  // namespace sim
