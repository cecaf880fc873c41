#pragma once
// The signals the firing test runs triggers over, at 5 ns a tick, made by the plug-ins' own signal
// generators and synthesisers, and where each protocol's event lies in what an analyzer sampled,
// found by the protocol's rules (not by the trigger records).
#include <optional>
#include <string>
#include <vector>

#include "EdgeCapture.h"
#include "FiringRig.h"

namespace triggerfire {

// The levels of a capture made at 200 MHz, tick by tick.
Levels LevelsOf(CEdgeCapture& capture);
// A plug-in's signal generator by name with its options (name, value), as plugrun runs it.
Levels Generated(const std::string& generator, const std::string& value,
                 const std::vector<std::pair<std::string, std::string>>& options);

// ---- I2C: SCL channel 0, SDA channel 1 ------------------------------------------------------
constexpr uint32_t kScl = 1, kSda = 2;
// The clock running with SDA changing only while SCL is low: bus traffic without START or STOP.
Levels I2cWithoutConditions(uint64_t half, int bits);
std::optional<uint64_t> FirstI2cStart(const Samples& s);
std::optional<uint64_t> FirstI2cStop(const Samples& s);
// The sample after SCL rises for the acknowledge of the first address byte (address << 1 | read)
// answered as given (nack).
std::optional<uint64_t> FirstI2cAddress(const Samples& s, unsigned addressByte, bool nack);

// ---- Clocked serial words: a frame begins where `frame` falls (or, with frameRises, ends its
// high pulse); bits are read on the sampling edge of `clock` from `data`, first on the wire first.
struct SerialReading {
    uint32_t frame = 0;
    uint32_t clock = 0;
    uint32_t data = 0;
    bool fallingEdge = false;
    bool frameRises = false;  // the frame line is high through the frame (else it falls to begin it)
};
// The sample after the sampling edge of the last bit of the first frame whose first `bits` bits
// are `value`.
std::optional<uint64_t> FirstSerialWord(const Samples& s, const SerialReading& r, int bits, unsigned value);

// ---- One channel ------------------------------------------------------------------------------
// Levels from tick 0: each (ticks, level) in turn.
Levels Pattern(uint32_t channel, const std::vector<std::pair<uint64_t, bool>>& runs);

}  // namespace triggerfire
