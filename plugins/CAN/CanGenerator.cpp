// CAN frames on channel 0: standard and extended, data and remote, stuffed, with their CRC and an
// acknowledged ACK slot, separated by idle recessive bits. The sender's bit time may differ from
// the nominal one (its clock runs fast or slow), which the sampling then sees drift in phase, and
// the line may rise to recessive later or earlier than it falls.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "plugins/CAN/CanRate.h"

namespace {

// One frame's text: [x][r]ID[:BYTES], hexadecimal; x extended, r remote (BYTES then the DLC).
bool ParseCanFrame(const std::string& text, CanFrameSpec* frame, std::string* why)
{
    std::string rest = text;
    while (!rest.empty() && (rest[0] == 'x' || rest[0] == 'r')) {
        (rest[0] == 'x' ? frame->extended : frame->remote) = true;
        rest.erase(0, 1);
    }
    const size_t colon = rest.find(':');
    const std::string bytes = colon == std::string::npos ? "" : rest.substr(colon + 1);
    LONGLONG id = 0;
    if (!ParseInteger("0x" + rest.substr(0, colon), 0, frame->extended ? 0x1FFFFFFF : 0x7FF, &id))
        return *why = "--can: \"" + text + "\" has no identifier that fits", false;
    frame->id = static_cast<unsigned>(id);
    if (frame->remote) {
        LONGLONG dlc = 0;
        if (!bytes.empty() && !ParseInteger("0x" + bytes, 0, 15, &dlc))
            return *why = "--can: \"" + text + "\": a remote frame takes a DLC of 0 to f", false;
        frame->dlc = static_cast<int>(dlc);
        return true;
    }
    if (bytes.size() % 2 != 0 || bytes.size() > 16) return *why = "--can: \"" + text + "\": 0 to 8 bytes", false;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        LONGLONG byte = 0;
        if (!ParseInteger("0x" + bytes.substr(i, 2), 0, 255, &byte))
            return *why = "--can: \"" + text + "\": the bytes are hexadecimal pairs", false;
        frame->data.push_back(static_cast<unsigned char>(byte));
    }
    return true;
}

// The plug-in's bus frequency (kbit/s) for bits of `bitSamples` samples at the sample rate: false
// with the reason where that is no whole number of kbit/s or faster than the plug-in decodes, with
// the bit lengths and the rates that it would decode.
bool CanBusFrequency(const GeneratorArguments& options, LONGLONG bitSamples, std::string* text, std::string* why)
{
    if (!options.BitRateSetting("bit-samples", bitSamples, 1000, text, why)) return false;
    if (std::stoll(*text) <= kCanMaxBusFrequency) return true;
    const double rate = options.SampleRate();
    constexpr double kFastest = kCanMaxBusFrequency * 1000.0;  // bit/s
    const auto fewest = static_cast<long long>(std::ceil(rate / kFastest - 1e-9));
    char said[300];
    std::snprintf(said, sizeof said,
                  "--bit-samples %lld at --rate %g Hz gives %s kbit/s, where the CAN plug-in decodes at most %d "
                  "kbit/s: give --bit-samples %lld or more, or a --rate of at most %.0f for that --bit-samples",
                  static_cast<long long>(bitSamples), rate, text->c_str(), kCanMaxBusFrequency, fewest,
                  static_cast<double>(bitSamples) * kFastest);
    *why = said;
    return false;
}

// How the sender's bits reach the sampling: its bit time longer by ppm millionths (shorter when
// negative), its first bit `start` samples late, and the line's changes to the recessive level a
// further `riseLate` samples late (early when negative), as a line that rises slower than it falls.
struct EdgeTiming {
    LONGLONG ppm = 0;
    double start = 0;
    double riseLate = 0;
};

// The levels (true recessive), one a bit, from position 0 with bits of `bitSamples` samples as
// `timing` moves them, the line inverted or not: each change lands on the first sample at or after
// the moment it happens.
LONGLONG AddDriftingBits(CSignalBuilder& signal, const std::vector<bool>& levels, LONGLONG bitSamples,
                         const EdgeTiming& timing, bool invert)
{
    const double bit = static_cast<double>(bitSamples) * (1.0 + static_cast<double>(timing.ppm) / 1e6);
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i == 0) {
            signal.Set(0, 0, levels[0] != invert);
        } else if (levels[i] != levels[i - 1]) {
            const double at = timing.start + static_cast<double>(i) * bit + (levels[i] ? timing.riseLate : 0);
            signal.Set(0, static_cast<LONGLONG>(std::ceil(at)), levels[i] != invert);
        }
    }
    return static_cast<LONGLONG>(std::ceil(timing.start + static_cast<double>(levels.size()) * bit));
}

bool MakeCan(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0, gap = 0, repeat = 0, drift = 0, phase = 0, skew = 0;
    if (!options.Integer("bit-samples", 2, 1 << 20, 20, &bitSamples, why) ||
        !options.Integer("gap", 3, 1000, 11, &gap, why) || !options.Integer("repeat", 1, 1 << 24, 1, &repeat, why) ||
        !options.Integer("can-drift", -20000, 20000, 0, &drift, why) ||
        !options.Integer("can-phase", 0, 999, 0, &phase, why) || !options.Integer("can-skew", -500, 500, 0, &skew, why))
        return false;
    std::vector<CanFrameSpec> frames;
    std::stringstream list(value);
    for (std::string text; std::getline(list, text, ',');) {
        CanFrameSpec frame;
        if (!ParseCanFrame(text, &frame, why)) return false;
        frames.push_back(frame);
    }
    if (frames.empty()) return *why = "--can wants frames: [x][r]ID[:BYTES],...", false;
    std::string busFrequency;  // kbit/s
    if (!CanBusFrequency(options, bitSamples, &busFrequency, why)) return false;
    const bool invert = options.Has("invert");
    CSignalBuilder signal(1);
    std::vector<bool> idle(static_cast<size_t>(gap), true);
    std::vector<bool> line(16, true);
    for (LONGLONG r = 0; r < repeat; ++r) {
        for (const CanFrameSpec& frame : frames) {
            const std::vector<bool> bits = CanFrameBits(frame);
            line.insert(line.end(), bits.begin(), bits.end());
            line.insert(line.end(), idle.begin(), idle.end());
        }
    }
    LONGLONG at = 0;
    if (drift == 0 && phase == 0 && skew == 0) {
        if (invert)
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = !line[i];
        at = AddLineBits(signal, 0, line, bitSamples, 0);
    } else {
        const EdgeTiming timing{drift, static_cast<double>(phase) / 1000, static_cast<double>(skew) / 1000};
        at = AddDriftingBits(signal, line, bitSamples, timing, invert);
    }
    out->capture = signal.Build(at);
    out->channels = 1;
    out->settings = {{"busFrequency", busFrequency}};
    if (invert) out->settings.push_back({"invert", "1"});
    return true;
}

}  // namespace

const SignalGenerator& CanGenerator()
{
    static const SignalGenerator generator{
        "can",
        "[x][r]ID[:BYTES],...",
        "CAN frames on channel 0 (hexadecimal; x extended, r remote with BYTES its DLC)",
        {{"bit-samples", "N", "samples a bit (20), for at most 1500 kbit/s at the --rate given"},
         {"gap", "N", "idle bits after each frame's EOF (11)"},
         {"repeat", "N", "send the frames N times (1)"},
         {"invert", nullptr, "the line inverted (dominant high)"},
         {"can-drift", "PPM", "the sender's bit time longer by PPM millionths (shorter when negative) (0)"},
         {"can-phase", "N", "the first bit N thousandths of a sample late (0)"},
         {"can-skew", "N", "each rise to recessive N thousandths of a sample late (early when negative) (0)"}},
        MakeCan,
    };
    return generator;
}
