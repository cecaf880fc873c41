// Manchester words on channel 0 and the Manchester plug-in told the same format (the bit period
// in microseconds at the sample rate the signal is made at).
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "SignalGenerators.h"
#include "plugins/shared/LineCodeSynth.h"

std::vector<int> LineCodeFrameBits(const LineCodeFrames& format, unsigned word)
{
    std::vector<int> bits;
    if (format.startBit >= 0) bits.push_back(format.startBit);
    int ones = 0;
    for (int i = 0; i < format.bits; ++i) {
        const int index = format.msbFirst ? format.bits - 1 - i : i;
        const int bit = static_cast<int>((word >> index) & 1u);
        ones += bit;
        bits.push_back(bit);
    }
    // Odd parity makes the ones of word and parity bit odd, even parity even.
    if (format.parity >= 0) bits.push_back(format.parity == 0 ? 1 - ones % 2 : ones % 2);
    return bits;
}

std::set<int> LineCodeRunFirstBits(const LineCodeFrames& format, const std::vector<unsigned>& words)
{
    std::set<int> firsts;
    for (size_t w = 0; w < words.size(); ++w)
        if (w == 0 || format.gapBits > 0) firsts.insert(LineCodeFrameBits(format, words[w]).front());
    return firsts;
}

LONGLONG AddManchesterBits(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                           const std::vector<int>& bits, LONGLONG start)
{
    const LONGLONG half = format.bitSamples / 2;
    LONGLONG at = start;
    for (int bit : bits) {
        const int sent = format.ieee ? 1 - bit : bit;
        // A bit equal to the idle level starts low.
        const bool firstHigh = sent != (format.idleHigh ? 1 : 0);
        signal.Set(channel, at, firstHigh);
        signal.Set(channel, at + half, !firstHigh);
        at += format.bitSamples;
    }
    return at;
}

LONGLONG AddManchesterWords(CSignalBuilder& signal, int channel, const LineCodeFrames& format,
                            const std::vector<unsigned>& words, LONGLONG start)
{
    LONGLONG at = start;
    signal.Set(channel, at, format.idleHigh);
    at += format.leadBits * format.bitSamples;
    for (size_t w = 0; w < words.size(); ++w) {
        at = AddManchesterBits(signal, channel, format, LineCodeFrameBits(format, words[w]), at);
        const bool lastWord = w + 1 == words.size();
        if (format.gapBits > 0 || lastWord) {
            signal.Set(channel, at, format.idleHigh);
            at += (lastWord ? format.gapBits + 4 : format.gapBits) * format.bitSamples;
        }
    }
    return at;
}

bool LineCodeWordsFromOptions(const std::string& prefix, const std::string& value, const GeneratorArguments& options,
                              int startFallback, int parityFallback, LineCodeFrames* format,
                              std::vector<unsigned>* words, std::string* why)
{
    LONGLONG bits = 0, samples = 0, start = 0, parity = 0, gap = 0;
    if (!options.Integer(prefix + "-bits", 1, 32, 8, &bits, why) ||
        !options.Integer(prefix + "-samples", 8, 1 << 20, 20, &samples, why) ||
        !options.Integer(prefix + "-start", 0, 2, startFallback, &start, why) ||
        !options.Integer(prefix + "-parity", 0, 2, parityFallback, &parity, why) ||
        !options.Integer(prefix + "-gap", 0, 1 << 10, 4, &gap, why))
        return false;
    format->bits = static_cast<int>(bits);
    format->bitSamples = samples;
    format->startBit = start == 2 ? -1 : static_cast<int>(start);
    format->parity = parity == 2 ? -1 : static_cast<int>(parity);
    format->gapBits = gap;
    format->msbFirst = options.Has(prefix + "-msb");
    const LONGLONG largest = bits >= 32 ? 0xFFFFFFFFLL : (LONGLONG{1} << bits) - 1;
    std::vector<LONGLONG> values;
    std::string bad;
    if (value.empty() || !ParseIntegers(value, 0, largest, &values, &bad)) {
        *why = "\"" + bad + "\" is not a word of " + std::to_string(bits) + " bits" + HexWithoutPrefixHint(bad);
        return false;
    }
    words->assign(values.begin(), values.end());
    return true;
}

std::vector<std::pair<std::string, std::string>> LineCodeSettings(const LineCodeFrames& f, double sampleRate,
                                                                  const char* bitTimeField, const char* lengthField)
{
    // Rounded up in its last digit: a decoder truncates the bounds it takes from the bit time, and
    // a text a little short of the bit written would move them below it.
    constexpr double kDigits = 1e9;
    const double exact = static_cast<double>(f.bitSamples) * 1e6 / sampleRate;
    char microseconds[32];
    std::snprintf(microseconds, sizeof microseconds, "%.15g", std::ceil(exact * kDigits) / kDigits);
    return {{bitTimeField, microseconds},
            {"unit", "us"},
            {lengthField, std::to_string(f.bits)},
            {"startBit", std::to_string(f.startBit < 0 ? 2 : f.startBit)},
            {"parity", std::to_string(f.parity < 0 ? 2 : f.parity)},
            {"bitOrder", f.msbFirst ? "msb" : "lsb"},
            {"idleLevel", f.idleHigh ? "high" : "low"}};
}

namespace {

// Without a start bit the plug-in is told the first bit of each run of words (a run ends at a
// gap), as a user who knows the signal sets it; where the runs begin differently it finds each
// one's itself.
std::string FirstBitSetting(const LineCodeFrames& format, const std::vector<unsigned>& words)
{
    const std::set<int> firsts = LineCodeRunFirstBits(format, words);
    return firsts.size() == 1 ? std::to_string(*firsts.begin()) : "best";
}

// The fewest words of this format the plug-in shows rows for: it shows them from four decoded
// items on. A word with a start or a parity bit is two items; a bare word is one, with one for the
// idle gap after it, and a word of one bit is too few bit cells even so.
size_t FewestWordsForARow(const LineCodeFrames& format)
{
    if (format.startBit >= 0 || format.parity >= 0) return 2;
    return (format.bits == 1 ? 4 : 3) + (format.gapBits == 0 ? 1 : 0);
}

// What to give where the words are too few for a row.
std::string TooFewWordsForARow(const LineCodeFrames& format, size_t given)
{
    const size_t fewest = FewestWordsForARow(format);
    if (given >= fewest) return "";
    const std::string words = given == 1 ? "one word does" : std::to_string(given) + " words do";
    return words + " not make a row: give " + std::to_string(fewest) + " words or more (WORD,WORD,...)";
}

bool MakeManchester(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LineCodeFrames format;
    std::vector<unsigned> words;
    if (!LineCodeWordsFromOptions("man", value, options, 1, 2, &format, &words, why))
        return *why = "--manchester: " + *why, false;
    format.idleHigh = options.Has("man-idle-high");
    format.ieee = options.Has("man-ieee");
    CSignalBuilder signal(1);
    const LONGLONG end = AddManchesterWords(signal, 0, format, words, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    out->settings = LineCodeSettings(format, options.SampleRate(), "bitPeriod", "wordLength");
    out->settings.emplace_back("convention", format.ieee ? "ieee" : "ge");
    if (format.startBit < 0) out->settings.emplace_back("firstBit", FirstBitSetting(format, words));
    out->tooFewForARow = TooFewWordsForARow(format, words.size());
    return true;
}

}  // namespace

const SignalGenerator& ManchesterGenerator()
{
    static const SignalGenerator generator{
        "manchester",
        "WORD,WORD,...",
        "Manchester words on channel 0 (G.E.: on an idle-low line 0 is low-then-high); one word does not make "
        "a row: give 2 or more (up to 5 without a start or parity bit)",
        {{"man-bits", "N", "bits a word, 1..32 (8)"},
         {"man-samples", "N", "samples a bit (20)"},
         {"man-start", "B", "start bit 0, 1 or 2 for none (1)"},
         {"man-parity", "P", "0 odd, 1 even, 2 none (2)"},
         {"man-gap", "N", "idle bits between words (4; 0: words back to back)"},
         {"man-msb", nullptr, "most significant bit first (least first)"},
         {"man-idle-high", nullptr, "the line idles high (low)"},
         {"man-ieee", nullptr, "IEEE convention (G.E.)"}},
        MakeManchester,
    };
    return generator;
}
