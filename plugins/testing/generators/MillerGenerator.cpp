// Modified Miller words on channel 0 and the Miler plug-in told the same format (the bit time in
// microseconds at plugrun's default rate of 1 MHz).
#include "LineCodeSynth.h"
#include "SignalGenerators.h"

// Writes each bit as the place of a short pause: a 1 pauses in the middle of its bit, a 0 pauses
// at its start, and a 0 after a 1 has no pause. Returns the position after the last word's idle
// time.
LONGLONG AddMillerWords(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                        const std::vector<unsigned>& words, LONGLONG start)
{
    const LONGLONG bit = format.bitSamples;
    // A quarter of the bit, rounded down: 5 samples of 20.
    const LONGLONG pause = bit / 4;
    auto addPause = [&](LONGLONG at) {
        signal.Set(channel, at, !format.idleHigh);
        signal.Set(channel, at + pause, format.idleHigh);
    };
    LONGLONG at = start;
    signal.Set(channel, at, format.idleHigh);
    at += format.leadBits * bit;
    int previous = 0;  // a frame starts as if a 0 came before
    for (size_t w = 0; w < words.size(); ++w) {
        for (int value : LineCodeFrameBits(format, words[w])) {
            // With 20 samples a bit from 0, the bits 0,1,0,0 pause at 0, at 30, not at all in the
            // third bit, and at 60.
            if (value == 1)
                addPause(at + bit / 2);
            else if (previous == 0)
                addPause(at);
            previous = value;
            at += bit;
        }
        const bool lastWord = w + 1 == words.size();
        // With no gap, `previous` carries into the next word, so a 0 opening it after a closing 1
        // still has no pause. The last word gets 4 idle bits more than the gap, so the capture
        // runs on past the frame.
        if (format.gapBits > 0 || lastWord) {
            at += (lastWord ? format.gapBits + 4 : format.gapBits) * bit;
            previous = 0;
        }
    }
    return at;
}

namespace {

bool MakeMiller(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LineCodeFrames format;
    LONGLONG bits = 0, samples = 0, start = 0, parity = 0, gap = 0;
    // The first option that fails ends the chain, leaving its reason in `why`. At least 8 samples
    // a bit make the pause 2 samples or longer.
    if (!options.Integer("mil-bits", 1, 32, 8, &bits, why) ||
        !options.Integer("mil-samples", 8, 1 << 20, 20, &samples, why) ||
        !options.Integer("mil-start", 0, 2, 0, &start, why) || !options.Integer("mil-parity", 0, 2, 0, &parity, why) ||
        !options.Integer("mil-gap", 0, 1 << 10, 4, &gap, why))
        return false;
    format.bits = static_cast<int>(bits);
    format.bitSamples = samples;
    // The frame format marks "none" as -1, while the plug-in's settings further down get the
    // option's own 2.
    format.startBit = start == 2 ? -1 : static_cast<int>(start);
    format.parity = parity == 2 ? -1 : static_cast<int>(parity);
    format.gapBits = gap;
    format.msbFirst = options.Has("mil-msb");
    format.idleHigh = !options.Has("mil-idle-low");
    std::vector<LONGLONG> values;
    std::string bad;
    // 8 bits allow up to 255 and 32 bits up to 4294967295, so each value fits the unsigned words
    // it is copied to.
    const LONGLONG largest = bits >= 32 ? 0xFFFFFFFFLL : (LONGLONG{1} << bits) - 1;
    if (value.empty() || !ParseIntegers(value, 0, largest, &values, &bad))
        return *why = "--miller: \"" + bad + "\" is not a word of " + std::to_string(bits) + " bits", false;
    const std::vector<unsigned> words(values.begin(), values.end());
    CSignalBuilder signal(1);
    const LONGLONG end = AddMillerWords(signal, 0, format, words, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    // These must describe the signal just made; a change to the format above needs its match here.
    out->settings = {{"bitTime", std::to_string(samples)},
                     {"unit", "us"},
                     {"dataLength", std::to_string(bits)},
                     {"startBit", std::to_string(start)},
                     {"parity", std::to_string(parity)},
                     {"bitOrder", format.msbFirst ? "msb" : "lsb"},
                     {"idleLevel", format.idleHigh ? "high" : "low"}};
    return true;
}

}  // namespace

const SignalGenerator& MillerGenerator()
{
    // Options with a null argument are flags, which MakeMiller tests by presence alone.
    static const SignalGenerator generator{
        "miller",
        "WORD,...",
        "Modified Miller words on channel 0 (pauses of a quarter bit, idle high)",
        {{"mil-bits", "N", "bits a word, 1..32 (8)"},
         {"mil-samples", "N", "samples a bit (20)"},
         {"mil-start", "B", "start bit 0, 1 or 2 for none (0)"},
         {"mil-parity", "P", "0 odd, 1 even, 2 none (0)"},
         {"mil-gap", "N", "idle bits between words (4; 0: the words run on in one frame)"},
         {"mil-msb", nullptr, "most significant bit first (least first)"},
         {"mil-idle-low", nullptr, "the line idles low, pauses are high (idle high)"}},
        MakeMiller,
    };
    return generator;
}
