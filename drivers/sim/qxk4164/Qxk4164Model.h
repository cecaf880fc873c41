#pragma once
// The simulated QXK4164 behind the framed register protocol: it checks each request header and
// framing, runs the register access and answers with data and a scrambled status block. Sample
// memory holds a generated pattern for both groups; a capture completes as soon as it is armed.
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
        bool configured = false;     // the image is already loaded
        std::size_t packetSize = 512;
    };
    explicit CQxk4164Model(Config config);

    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen,
                   uint32_t timeoutMs) override;

    std::size_t PacketSize() const { return config_.packetSize; }
    // Sample memory: the group words at each address (group 1 in lane order).
    std::vector<uint32_t> group0, group1;
    // Fault injection: the status of exchange number n (counted from 0) carries a wrong checksum.
    int corruptChecksumAt = -1;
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
