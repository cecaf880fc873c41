// FlexRay frames as a node's transmitter puts them out: the data line (TxD) on channel 0 and the
// transmit enable (TxEN, active low) on channel 1. Each frame: TSS (low), FSS (high), then every
// byte after a BSS (high, low), most significant bit first: the five header bytes with their
// CRC-11, the payload and the frame CRC-24 (channel A's initial value); then the FES (low, high).
// TxEN rises at the FES's end, or in the dynamic segment after a DTS (low, then one bit high).
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

struct FlexRayFrameSpec {
    unsigned id = 1;
    std::vector<unsigned> payload;
};

// CRC over `count` bits of value, most significant first.
unsigned CrcBits(unsigned crc, unsigned long long value, int count, unsigned polynomial, int width)
{
    const unsigned top = 1u << (width - 1);
    const unsigned mask = (width == 32) ? 0xFFFFFFFFu : ((1u << width) - 1);
    for (int bit = count - 1; bit >= 0; --bit) {
        const bool in = (value >> bit) & 1u;
        const bool out = (crc & top) != 0;
        crc = (crc << 1) & mask;
        if (in != out) crc ^= polynomial;
    }
    return crc;
}

std::vector<unsigned> FrameBytes(const FlexRayFrameSpec& frame, unsigned cycle, bool sync, bool startup)
{
    const unsigned words = static_cast<unsigned>((frame.payload.size() + 1) / 2);
    // Header CRC over the sync and startup indicators, the frame ID and the payload length.
    const unsigned long long covered = (static_cast<unsigned long long>(sync) << 19) |
                                       (static_cast<unsigned long long>(startup) << 18) |
                                       (static_cast<unsigned long long>(frame.id & 0x7FF) << 7) | (words & 0x7F);
    const unsigned headerCrc = CrcBits(0x1A, covered, 20, 0x385, 11);
    std::vector<unsigned> bytes{
        0x20u | (sync ? 0x10u : 0u) | (startup ? 0x08u : 0u) | ((frame.id >> 8) & 0x07),  // a data frame
        frame.id & 0xFF,
        ((words & 0x7F) << 1) | ((headerCrc >> 10) & 1u),
        (headerCrc >> 2) & 0xFF,
        ((headerCrc & 3u) << 6) | (cycle & 0x3F),
    };
    for (unsigned i = 0; i < 2 * words; ++i)
        bytes.push_back(i < frame.payload.size() ? frame.payload[i] : 0u);
    unsigned frameCrc = 0xFEDCBA;
    for (unsigned byte : bytes)
        frameCrc = CrcBits(frameCrc, byte, 8, 0x5D6DCB, 24);
    for (int shift : {16, 8, 0})
        bytes.push_back((frameCrc >> shift) & 0xFF);
    return bytes;
}

bool ParseFrames(const std::string& value, std::vector<FlexRayFrameSpec>* frames, std::string* why)
{
    std::stringstream all(value);
    std::string text;
    while (std::getline(all, text, ';')) {
        FlexRayFrameSpec frame;
        const size_t colon = text.find(':');
        LONGLONG id = 0;
        if (!ParseInteger(text.substr(0, colon), 1, 0x7FF, &id))
            return *why = "--flexray: \"" + text + "\" does not begin with a frame ID 1 to 2047", false;
        frame.id = static_cast<unsigned>(id);
        if (colon != std::string::npos && colon + 1 < text.size()) {
            std::vector<LONGLONG> bytes;
            std::string bad;
            if (!ParseIntegers(text.substr(colon + 1), 0, 255, &bytes, &bad))
                return *why = "--flexray: \"" + bad + "\" is not a byte", false;
            if (bytes.size() > 254) return *why = "--flexray: at most 254 payload bytes a frame", false;
            for (LONGLONG byte : bytes)
                frame.payload.push_back(static_cast<unsigned>(byte));
        }
        frames->push_back(frame);
    }
    if (frames->empty()) return *why = "--flexray wants at least one frame", false;
    return true;
}

// The bit rates FlexRay runs at, fastest first, each with a TSS its decoder takes (it wants one
// longer than 6, 4 or 3 bits and shorter than 15, 8 or 5).
struct FlexRayRate {
    double bitsPerSecond;
    LONGLONG tss;
};
constexpr FlexRayRate kFlexRayRates[] = {{10e6, 10}, {5e6, 6}, {2.5e6, 4}};
// Bits of fewer samples are not found again.
constexpr LONGLONG kFewestBitSamples = 3;

// Why the sample rate, with --fr-bit's `bit` when it is given (else 0), makes no FlexRay bit.
std::string NoFlexRayBit(double sampleRate, LONGLONG bit)
{
    char said[300];
    if (bit == 0)
        std::snprintf(said, sizeof said,
                      "--rate %g Hz gives no bit of FlexRay's 10, 5 or 2.5 Mbit/s in a whole number of %lld or more "
                      "samples: give --rate 100000000 (10 samples a bit at 10 Mbit/s)",
                      sampleRate, static_cast<long long>(kFewestBitSamples));
    else if (bit < kFewestBitSamples)
        std::snprintf(said, sizeof said, "--fr-bit %lld: a FlexRay bit wants %lld or more samples",
                      static_cast<long long>(bit), static_cast<long long>(kFewestBitSamples));
    else
        std::snprintf(
            said, sizeof said,
            "--fr-bit %lld at --rate %g Hz is no bit of FlexRay's 10, 5 or 2.5 Mbit/s: give --rate %.0f, %.0f "
            "or %.0f for that --fr-bit",
            static_cast<long long>(bit), sampleRate, static_cast<double>(bit) * 10e6, static_cast<double>(bit) * 5e6,
            static_cast<double>(bit) * 2.5e6);
    return said;
}

// Samples a bit at one of FlexRay's rates at the sample rate given: --fr-bit's, or the fastest
// rate's whose bit is a whole number of samples; and a TSS that rate takes. False with the reason.
bool FlexRayBit(const GeneratorArguments& options, LONGLONG* bit, LONGLONG* tss, std::string* why)
{
    const double sampleRate = options.SampleRate();
    auto rateOf = [sampleRate](LONGLONG samples) -> const FlexRayRate* {
        for (const FlexRayRate& r : kFlexRayRates)
            if (samples >= kFewestBitSamples && std::fabs(sampleRate / r.bitsPerSecond - static_cast<double>(samples)) <
                                                    1e-9 * static_cast<double>(samples))
                return &r;
        return nullptr;
    };
    const FlexRayRate* chosen = nullptr;
    const bool given = options.Has("fr-bit");
    if (given) {
        if (!options.Integer("fr-bit", 1, 1 << 16, 0, bit, why)) return false;
        chosen = rateOf(*bit);
    } else {
        for (const FlexRayRate& r : kFlexRayRates) {
            *bit = std::llround(sampleRate / r.bitsPerSecond);
            if ((chosen = rateOf(*bit))) break;
        }
    }
    if (!chosen) {
        *why = NoFlexRayBit(sampleRate, given ? *bit : 0);
        return false;
    }
    return options.Integer("fr-tss", 1, 64, chosen->tss, tss, why);
}

bool MakeFlexRay(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bit = 0, tss = 0, idle = 0, cycle = 0;
    if (!FlexRayBit(options, &bit, &tss, why) || !options.Integer("fr-idle", 12, 1 << 16, 40, &idle, why) ||
        !options.Integer("fr-cycle", 0, 63, 0, &cycle, why))
        return false;
    std::vector<FlexRayFrameSpec> frames;
    if (!ParseFrames(value, &frames, why)) return false;
    const bool dynamic = options.Has("fr-dynamic");
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);
    signal.Set(1, 0, true);
    LONGLONG at = idle * bit;
    for (const FlexRayFrameSpec& frame : frames) {
        std::vector<bool> levels(static_cast<size_t>(tss), false);
        levels.push_back(true);  // FSS
        for (unsigned byte : FrameBytes(frame, static_cast<unsigned>(cycle), false, false)) {
            levels.push_back(true);  // BSS
            levels.push_back(false);
            for (int b = 7; b >= 0; --b)
                levels.push_back((byte >> b) & 1u);
        }
        levels.push_back(false);  // FES
        levels.push_back(true);
        if (dynamic) {
            levels.insert(levels.end(), 3, false);  // DTS: low, then one bit high
            levels.push_back(true);
        }
        signal.Set(1, at, false);
        const LONGLONG end = AddLineBits(signal, 0, levels, bit, at);
        signal.Set(1, end, true);
        at = end + idle * bit;
    }
    out->capture = signal.Build(at);
    out->channels = 2;
    out->settings = {{"dataBus", "0"}, {"txenBus", "1"}};
    return true;
}

}  // namespace

const SignalGenerator& FlexRayGenerator()
{
    static const SignalGenerator generator{
        "flexray",
        "ID:B,B,...;ID",
        "FlexRay frames (frame ID, payload bytes) with both CRCs: TxD = channel 0, TxEN = channel 1; run at a "
        "--rate that gives the bit its samples (100 MHz for 10 Mbit/s at 10 samples)",
        {{"fr-bit", "N", "samples a bit, at 10, 5 or 2.5 Mbit/s (the fastest of those the --rate gives)"},
         {"fr-tss", "N", "bits of TSS (10 at 10 Mbit/s, 6 at 5, 4 at 2.5)"},
         {"fr-idle", "N", "idle bits before and after each frame (40)"},
         {"fr-cycle", "N", "the cycle count in the headers (0)"},
         {"fr-dynamic", nullptr, "frames of the dynamic segment: a DTS after the FES"}},
        MakeFlexRay,
    };
    return generator;
}
