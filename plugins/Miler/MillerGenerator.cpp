// Modified Miller words on channel 0 and the Miler plug-in told the same format (the bit time in
// microseconds at the sample rate the signal is made at).
#include <set>
#include <string>

#include "SignalGenerators.h"
#include "plugins/shared/LineCodeSynth.h"

LONGLONG AddMillerWords(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                        const std::vector<unsigned>& words, LONGLONG start)
{
    const LONGLONG bit = format.bitSamples;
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
            if (value == 1)
                addPause(at + bit / 2);
            else if (previous == 0)
                addPause(at);
            previous = value;
            at += bit;
        }
        const bool lastWord = w + 1 == words.size();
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
    std::vector<unsigned> words;
    if (!LineCodeWordsFromOptions("mil", value, options, 0, 0, &format, &words, why))
        return *why = "--miller: " + *why, false;
    // An odd bit puts its middle pause half a sample off; under 10 samples that is more than the
    // tenth of a half bit the decoder allows.
    if (format.bitSamples < 10 && format.bitSamples % 2 != 0)
        return *why = "--mil-samples " + std::to_string(format.bitSamples) +
                      ": an odd bit under 10 samples puts its pauses further off than the decoder allows; give 8 or "
                      "10 or more",
               false;
    // Without a start bit the plug-in is told the first bit of a frame, as a user who knows the
    // signal sets it; it takes one for every frame.
    const std::set<int> firsts = LineCodeRunFirstBits(format, words);
    if (format.startBit < 0 && firsts.size() > 1)
        return *why =
                   "--miller: without a start bit the plug-in is told one first bit for every frame, and these "
                   "frames begin with a 0 and with a 1; give words that begin alike, --mil-gap 0 (the words in one "
                   "frame) or a start bit",
               false;
    format.idleHigh = !options.Has("mil-idle-low");
    CSignalBuilder signal(1);
    const LONGLONG end = AddMillerWords(signal, 0, format, words, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    out->settings = LineCodeSettings(format, options.SampleRate(), "bitTime", "dataLength");
    if (format.startBit < 0) out->settings.emplace_back("firstBit", std::to_string(*firsts.begin()));
    return true;
}

}  // namespace

const SignalGenerator& MillerGenerator()
{
    static const SignalGenerator generator{
        "miller",
        "WORD,...",
        "Modified Miller words on channel 0 (pauses of a quarter bit, idle high)",
        {{"mil-bits", "N", "bits a word, 1..32 (8)"},
         {"mil-samples", "N", "samples a bit, 8 or 10 or more (20)"},
         {"mil-start", "B", "start bit 0, 1 or 2 for none (0)"},
         {"mil-parity", "P", "0 odd, 1 even, 2 none (0)"},
         {"mil-gap", "N", "idle bits between words (4; 0: the words run on in one frame)"},
         {"mil-msb", nullptr, "most significant bit first (least first)"},
         {"mil-idle-low", nullptr, "the line idles low, pauses are high (idle high)"}},
        MakeMiller,
    };
    return generator;
}
