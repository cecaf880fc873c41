// Wiegand frames on Data0 (channel 0) and Data1 (channel 1): each bit a low pulse on Data0 (0) or
// Data1 (1), a leading even parity bit over the first half of the data bits and a trailing odd
// parity bit over the second half. The Wiegand plug-in is told the format by the frame length.
#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "WiegandSynth.h"

std::vector<int> WiegandFrameBits(int totalBits, unsigned long long data)
{
    const int dataBits = totalBits - 2;
    const int firstHalf = dataBits / 2;
    std::vector<int> bits(1, 0);
    int firstOnes = 0, secondOnes = 0;
    for (int i = 0; i < dataBits; ++i) {
        const int bit = static_cast<int>((data >> (dataBits - 1 - i)) & 1u);  // first bit most significant
        (i < firstHalf ? firstOnes : secondOnes) += bit;
        bits.push_back(bit);
    }
    bits[0] = firstOnes % 2;             // even over the first half
    bits.push_back(1 - secondOnes % 2);  // odd over the second half
    return bits;
}

LONGLONG AddWiegandBits(CSignalBuilder& signal, const std::vector<int>& bits, const WiegandTiming& timing,
                        LONGLONG start)
{
    LONGLONG at = start;
    for (int bit : bits) {
        signal.Set(bit, at, false);
        signal.Set(bit, at + timing.pulse, true);
        at += timing.interval;
    }
    return at;
}

namespace {

int TypeOf(LONGLONG totalBits)
{
    switch (totalBits) {
    case 26: return 0;
    case 34: return 1;
    case 39: return 2;
    case 44: return 3;
    default: return 4;
    }
}

bool MakeWiegand(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG total = 0;
    WiegandTiming timing;
    if (!options.Integer("wg-bits", 3, 66, 26, &total, why) ||
        !options.Integer("wg-pulse", 1, 1 << 20, timing.pulse, &timing.pulse, why) ||
        !options.Integer("wg-interval", 2, 1 << 24, timing.interval, &timing.interval, why) ||
        !options.Integer("wg-gap", 1, 1 << 26, timing.frameGap, &timing.frameGap, why))
        return false;
    if (timing.pulse >= timing.interval) return *why = "--wg-pulse must be shorter than --wg-interval", false;
    const int dataBits = static_cast<int>(total) - 2;
    const LONGLONG largest = dataBits >= 63 ? 0x7FFFFFFFFFFFFFFFLL : (LONGLONG{1} << dataBits) - 1;
    std::vector<LONGLONG> frames;
    std::string bad;
    if (value.empty() || !ParseIntegers(value, 0, largest, &frames, &bad))
        return *why = "--wiegand: \"" + bad + "\" is not the " + std::to_string(dataBits) +
                      " data bits of a frame (0.." + std::to_string(largest) + ", a frame's " + std::to_string(total) +
                      " bits less its two parity bits; one number a frame: DATA,DATA,...)" + HexWithoutPrefixHint(bad),
               false;
    CSignalBuilder signal(2);
    signal.Set(0, 0, true);  // both lines idle high
    signal.Set(1, 0, true);
    LONGLONG at = timing.frameGap;
    for (LONGLONG data : frames)
        at = AddWiegandBits(signal, WiegandFrameBits(static_cast<int>(total), static_cast<unsigned long long>(data)),
                            timing, at) +
             timing.frameGap;
    out->capture = signal.Build(at);
    out->channels = 2;
    out->settings = {{"type", std::to_string(TypeOf(total))}, {"totalBits", std::to_string(total)}};
    return true;
}

}  // namespace

const SignalGenerator& WiegandGenerator()
{
    static const SignalGenerator generator{
        "wiegand",
        "DATA,...",
        "Wiegand frames (their data bits, parity added) on Data0 = channel 0, Data1 = channel 1",
        {{"wg-bits", "N", "bits a frame with both parity bits (26; 34, 39, 44 are the fixed formats)"},
         {"wg-pulse", "N", "samples a low pulse (50)"},
         {"wg-interval", "N", "samples from one bit to the next (1000)"},
         {"wg-gap", "N", "idle samples between frames (30000)"}},
        MakeWiegand,
    };
    return generator;
}
