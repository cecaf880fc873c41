/*
 * Turns signal generators and hand-written runs into vectors of one level word per tick, and
 * searches sampled levels for the first I2C or serial event. The searches compare each sample with
 * the one before it, so they start at sample 1, and they give nullopt when they find nothing. They
 * keep no state between calls.
 */
#include "Signals.h"

#include <stdexcept>

#include "SignalGenerators.h"

namespace triggerfire {

Levels Generated(const std::string& generator, const std::string& value,
                 const std::vector<std::pair<std::string, std::string>>& options)
{
    const SignalGenerator* g = FindSignalGenerator(generator);
    if (!g) throw std::runtime_error("no signal generator " + generator);
    GeneratorArguments arguments;
    for (const auto& [name, text] : options)
        arguments.Set(name, text);
    GeneratedSignal signal;
    std::string why;
    if (!g->make(value, arguments, &signal, &why)) throw std::runtime_error(generator + ": " + why);
    return LevelsOf(*signal.capture);
}

Levels LevelsOf(CEdgeCapture& capture)
{
    ISampleSource& source = capture.Source();
    Levels levels(size_t(source.GetEnd()));
    // Only the first word of a sample is kept, so channels held in later words do not appear in
    // the levels.
    for (LONGLONG at = 0; at < source.GetEnd(); ++at)
        levels[size_t(at)] = source.GetSample(at).Words[0];
    return levels;
}

Levels I2cWithoutConditions(uint64_t half, int bits)
{
    Levels levels(8 * half, kScl | kSda);  // idle
    uint32_t sda = kSda;
    for (int k = 0; k < bits; ++k) {
        // SCL is low for exactly `half` ticks even when that is odd: 5 splits into 2 ticks of the
        // old SDA and 3 of the new.
        levels.insert(levels.end(), half / 2, sda);  // SCL falls, SDA holds
        sda = (k * 5 + 3) % 7 < 3 ? 0 : kSda;        // a mixed pattern of bits
        levels.insert(levels.end(), half - half / 2, sda);
        levels.insert(levels.end(), half, sda | kScl);
    }
    // SDA keeps its last bit, since raising it here, with SCL high, would make a STOP.
    levels.insert(levels.end(), 8 * half, sda | kScl);
    return levels;
}

namespace {

bool High(uint32_t sample, uint32_t line) { return (sample & line) != 0; }

std::optional<uint64_t> FirstWhere(const Samples& s, uint32_t before, uint32_t after)
{
    // Both lines must match in both samples, so a step in which SCL changes as well is no match;
    // other channels are masked off.
    for (size_t n = 1; n < s.size(); ++n)
        if ((s[n - 1] & (kScl | kSda)) == before && (s[n] & (kScl | kSda)) == after) return n;
    return std::nullopt;
}

}  // namespace

// SDA falls while SCL is high.
std::optional<uint64_t> FirstI2cStart(const Samples& s) { return FirstWhere(s, kScl | kSda, kScl); }
// SDA rises while SCL is high.
std::optional<uint64_t> FirstI2cStop(const Samples& s) { return FirstWhere(s, kScl, kScl | kSda); }

std::optional<uint64_t> FirstI2cAddress(const Samples& s, unsigned addressByte, bool nack)
{
    bool inFrame = false;
    unsigned byte = 0;
    int bits = 0;
    for (size_t n = 1; n < s.size(); ++n) {
        const bool sclRose = !High(s[n - 1], kScl) && High(s[n], kScl);
        if (High(s[n - 1], kScl) && High(s[n], kScl) && High(s[n - 1], kSda) && !High(s[n], kSda)) {
            inFrame = true;  // a START (or a repeated one) begins the address byte
            byte = 0;
            bits = 0;
            continue;
        }
        if (!inFrame || !sclRose) continue;
        // a bit is read where SCL rises
        if (bits < 8) {
            byte = byte << 1 | (High(s[n], kSda) ? 1u : 0u);
            ++bits;
            continue;
        }
        // The ninth rise carries the acknowledge, where SDA high is a nack. After a wrong byte or
        // answer the scan waits for the next START.
        inFrame = false;
        if (byte == addressByte && High(s[n], kSda) == nack) return n + 1;
    }
    return std::nullopt;
}

std::optional<uint64_t> FirstSerialWord(const Samples& s, const SerialReading& r, int bits, unsigned value)
{
    bool inFrame = false;
    unsigned word = 0;
    int read = 0;
    for (size_t n = 1; n < s.size(); ++n) {
        // The scan goes on to the clock test after this, so a sampling edge in the same sample as
        // the frame edge already reads the first bit.
        if (High(s[n - 1], r.frame) != r.frameRises && High(s[n], r.frame) == r.frameRises) {
            inFrame = true;
            word = 0;
            read = 0;
        }
        // The clock must have changed, and to the level opposite `fallingEdge`: to high when that
        // is false, to low when it is true.
        const bool edge = High(s[n - 1], r.clock) != High(s[n], r.clock) && High(s[n], r.clock) != r.fallingEdge;
        if (!inFrame || !edge) continue;
        word = word << 1 | (High(s[n], r.data) ? 1u : 0u);
        if (++read < bits) continue;
        inFrame = false;
        if (word == value) return n + 1;
    }
    return std::nullopt;
}

Levels Pattern(uint32_t channel, const std::vector<std::pair<uint64_t, bool>>& runs)
{
    Levels levels;
    for (const auto& [ticks, level] : runs)
        levels.insert(levels.end(), ticks, level ? channel : 0);
    return levels;
}

}  // namespace triggerfire
