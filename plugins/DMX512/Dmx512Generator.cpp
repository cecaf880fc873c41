// DMX512 packets on channel 0: each packet a BREAK (logical 0), a MAB (logical 1), then its slots
// (start bit 0, eight data bits least significant first, two stop bits 1), the first slot the
// start code. A slot written with "!" after it ("0x10!") has its second stop bit 0. With
// --dmx-invert the line carries the inverted signal (DATA-).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "MarkedBytes.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// DMX512 runs at 250 kbit/s; the plug-in has no rate to set, so the bits written must be that
// fast at the sample rate given, within a percent.
constexpr double kDmxBitRate = 250000;
constexpr double kDmxBitRateTolerance = 0.01;

bool DmxBitSamples(const GeneratorArguments& options, LONGLONG* bit, std::string* why)
{
    const double exact = options.SampleRate() / kDmxBitRate;
    const LONGLONG nearest = std::max<LONGLONG>(1, std::llround(exact));
    if (!options.Integer("dmx-bit", 1, 1 << 20, nearest, bit, why)) return false;
    const double written = options.SampleRate() / static_cast<double>(*bit);
    if (std::fabs(written - kDmxBitRate) <= kDmxBitRateTolerance * kDmxBitRate) return true;
    char said[200];
    std::snprintf(said, sizeof said,
                  "--dmx-bit %lld at --rate %g Hz gives %g kbit/s, where DMX512 runs at 250 kbit/s: give --rate %lld "
                  "for that --dmx-bit",
                  static_cast<long long>(*bit), options.SampleRate(), written / 1000,
                  static_cast<long long>(*bit) * 250000);
    *why = said;
    return false;
}

bool MakeDmx512(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bit = 0, breakBits = 0, mabBits = 0, gapBits = 0, idleBits = 0;
    if (!DmxBitSamples(options, &bit, why) || !options.Integer("dmx-break", 1, 1 << 16, 25, &breakBits, why) ||
        !options.Integer("dmx-mab", 1, 1 << 16, 3, &mabBits, why) ||
        !options.Integer("dmx-gap", 0, 1 << 16, 0, &gapBits, why) ||
        !options.Integer("dmx-idle", 1, 1 << 16, 20, &idleBits, why))
        return false;
    std::vector<std::vector<MarkedByte>> packets;
    if (!ParseMarkedByteLists(value, "--dmx512", &packets, why)) return false;
    const bool invert = options.Has("dmx-invert");
    std::vector<bool> levels(static_cast<size_t>(idleBits), true);
    for (const std::vector<MarkedByte>& slots : packets) {
        levels.insert(levels.end(), static_cast<size_t>(breakBits), false);
        levels.insert(levels.end(), static_cast<size_t>(mabBits), true);
        for (const MarkedByte& slot : slots) {
            levels.push_back(false);
            for (int b = 0; b < 8; ++b)
                levels.push_back((slot.byte >> b) & 1u);
            levels.push_back(true);
            levels.push_back(!slot.marked);
            levels.insert(levels.end(), static_cast<size_t>(gapBits), true);
        }
        levels.insert(levels.end(), static_cast<size_t>(idleBits), true);
    }
    if (invert)
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = !levels[i];
    CSignalBuilder signal(1);
    signal.Set(0, 0, levels.front());
    const LONGLONG end = AddLineBits(signal, 0, levels, bit, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    out->settings = {{"bus", "0"}, {"position", "1"}, {"polarity", invert ? "data-" : "data+"}};
    return true;
}

}  // namespace

const SignalGenerator& Dmx512Generator()
{
    static const SignalGenerator generator{
        "dmx512",
        "S,C,...;S,C,...",
        "DMX512 packets (start code, then channel levels) on channel 0",
        {{"dmx-bit", "N", "samples a bit, 250 kbit/s at the --rate given (4 at 1 MHz)"},
         {"dmx-break", "N", "bits of BREAK (25)"},
         {"dmx-mab", "N", "bits of MAB (3)"},
         {"dmx-gap", "N", "mark bits between slots (0)"},
         {"dmx-idle", "N", "mark bits before and after each packet (20)"},
         {"dmx-invert", nullptr, "the inverted line (DATA-)"}},
        MakeDmx512,
    };
    return generator;
}
