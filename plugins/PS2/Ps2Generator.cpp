// PS/2 frames in both directions on CLK 0 and DATA 1, as the PS2 plug-in's defaults read them.
#include "Ps2Generator.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "SignalGenerators.h"

namespace {
// Start bit, 8 data bits LSB first, parity (odd when ok), stop bit.
std::bitset<11> FrameBits(unsigned char byte, bool parityOk)
{
    std::bitset<11> bits;
    for (int k = 0; k < 8; ++k)
        bits[static_cast<size_t>(k + 1)] = ((byte >> k) & 1) != 0;
    const bool odd = std::bitset<8>(byte).count() % 2 == 0;  // makes the ones odd
    bits[9] = parityOk ? odd : !odd;
    bits[10] = true;
    return bits;
}
}  // namespace

LONGLONG AddPs2ToHost(CSignalBuilder& signal, const Ps2Timing& timing, unsigned char byte, bool parityOk,
                      LONGLONG start)
{
    const std::bitset<11> bits = FrameBits(byte, parityOk);
    LONGLONG at = start + timing.idle;
    // The device sets DATA while CLK is high, then pulls CLK low: the host reads at the fall.
    for (size_t k = 0; k < bits.size(); ++k) {
        signal.Set(1, at, bits[k]);
        signal.Set(0, at + timing.half / 2, false);
        signal.Set(0, at + timing.half / 2 + timing.half, true);
        at += 2 * timing.half;
    }
    signal.Set(1, at, true);
    return at;
}

LONGLONG AddPs2ToDevice(CSignalBuilder& signal, const Ps2Timing& timing, unsigned char byte, bool parityOk,
                        LONGLONG start)
{
    const std::bitset<11> bits = FrameBits(byte, parityOk);
    LONGLONG at = start + timing.idle;
    // Request to send: CLK low, DATA low (the start bit), then CLK released.
    signal.Set(0, at, false);
    signal.Set(1, at + timing.inhibit / 2, false);
    const LONGLONG release = at + timing.inhibit;
    signal.Set(0, release, true);
    // The device clocks; the host changes DATA while CLK is low, the device reads at the rise.
    for (size_t k = 1; k < bits.size(); ++k) {
        const LONGLONG fall = release + static_cast<LONGLONG>(2 * k - 1) * timing.half;
        signal.Set(0, fall, false);
        signal.Set(1, fall + timing.half / 2, bits[k]);
        signal.Set(0, fall + timing.half, true);
    }
    // The acknowledge: the device pulls DATA low for one more clock pulse.
    const LONGLONG ack = release + 21 * timing.half;
    signal.Set(1, ack - timing.half / 2, false);
    signal.Set(0, ack, false);
    signal.Set(0, ack + timing.half, true);
    signal.Set(1, ack + timing.half + timing.half / 2, true);
    return ack + 2 * timing.half;
}

namespace {

// The decoder times the bus in microseconds: a clock half period of 7 us to under 100 us, and a
// clock level over 50 us as the bus idle, or inhibited by the host. The frames are timed so at any
// sample rate.
constexpr double kDefaultHalfUs = 40;
constexpr double kShortestHalfUs = 7;
constexpr double kLongestHalfUs = 100;
constexpr double kInhibitUs = 120;  // over 100 us
constexpr double kIdleUs = 80;      // over 50 us
constexpr LONGLONG kFewestHalfSamples = 8;

bool TimingAtRate(const GeneratorArguments& options, Ps2Timing* timing, std::string* why)
{
    const double perUs = options.SampleRate() / 1e6;
    const LONGLONG defaultHalf = std::llround(kDefaultHalfUs * perUs);
    if (!options.Integer("ps2-half", kFewestHalfSamples, 1 << 20, defaultHalf, &timing->half, why)) return false;
    char said[200];
    if (timing->half < kFewestHalfSamples) {
        std::snprintf(said, sizeof said,
                      "at --rate %g Hz a clock half period of 40 us is fewer than %lld samples: give a --rate of "
                      "200000 or more",
                      options.SampleRate(), static_cast<long long>(kFewestHalfSamples));
        return *why = said, false;
    }
    const double halfUs = static_cast<double>(timing->half) / perUs;
    if (halfUs < kShortestHalfUs || halfUs >= kLongestHalfUs) {
        std::snprintf(said, sizeof said,
                      "--ps2-half %lld at --rate %g Hz lasts %g us, where the decoder takes a clock half period of 7 "
                      "to under 100 us",
                      static_cast<long long>(timing->half), options.SampleRate(), halfUs);
        return *why = said, false;
    }
    timing->inhibit = std::max(3 * timing->half, static_cast<LONGLONG>(std::ceil(kInhibitUs * perUs)));
    timing->idle = std::max(2 * timing->half, static_cast<LONGLONG>(std::ceil(kIdleUs * perUs)));
    return true;
}

// "d:0xFA" a device-to-host frame, "h:0xED" host-to-device; ":bad" after it sends the wrong parity.
bool MakePs2(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    Ps2Timing timing;
    if (!TimingAtRate(options, &timing, why)) return false;
    if (value.empty()) return *why = "--ps2 wants frames: d:BYTE or h:BYTE, ...", false;
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);
    signal.Set(1, 0, true);
    LONGLONG at = 0;
    std::stringstream in(value);
    for (std::string frame; std::getline(in, frame, ',');) {
        std::vector<std::string> parts;
        std::stringstream fields(frame);
        for (std::string part; std::getline(fields, part, ':');)
            parts.push_back(part);
        LONGLONG byte = 0;
        const bool shape = (parts.size() == 2 || (parts.size() == 3 && parts[2] == "bad")) &&
                           (parts[0] == "d" || parts[0] == "h") && ParseInteger(parts[1], 0, 255, &byte);
        if (!shape)
            return *why = "--ps2: \"" + frame + "\" is not d:BYTE or h:BYTE (then :bad for a wrong parity)" +
                          (parts.size() >= 2 ? HexWithoutPrefixHint(parts[1]) : ""),
                   false;
        const bool parityOk = parts.size() == 2;
        at = parts[0] == "d" ? AddPs2ToHost(signal, timing, static_cast<unsigned char>(byte), parityOk, at)
                             : AddPs2ToDevice(signal, timing, static_cast<unsigned char>(byte), parityOk, at);
    }
    out->capture = signal.Build(at + timing.idle);
    out->channels = 2;
    return true;
}

}  // namespace

const SignalGenerator& Ps2Generator()
{
    static const SignalGenerator generator{
        "ps2",
        "d:BYTE|h:BYTE,...",
        "PS/2 frames on CLK 0 and DATA 1: d device to host, h host to device (\":bad\" after one: wrong parity)",
        {{"ps2-half", "N", "samples a clock half period, 7 to under 100 us (40 us at the --rate given)"}},
        MakePs2,
    };
    return generator;
}
