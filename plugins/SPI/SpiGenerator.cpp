// Clocked words on CS 0, CLK 1, MOSI 2, MISO 3 in any SPI mode and bit order; the SPI plug-in is
// told the same mode, order and word length, with chip select on channel 0.
#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// A word travels as an unsigned number, which holds 32 bits.
constexpr LONGLONG kMaxBits = 32;
constexpr unsigned kChipSelectChannelChoice = 1;  // the plug-in's choice 0 is "no chip select"

// "MOSI:MISO,...": each word as a number that fits the word length (MISO 0 when left out).
bool ParseWords(const std::string& text, int bits, std::vector<SerialWord>* words, std::string* why)
{
    // For 8 bits this is 256 - 1 = 255, so 256 is refused. The limit for 32 bits does not fit a
    // signed int, hence LONGLONG.
    const LONGLONG largest = bits >= 32 ? 0xFFFFFFFFLL : (LONGLONG{1} << bits) - 1;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // Without a colon, find returns npos, substr then takes the whole item and MISO keeps its
        // 0. So "5:7,6" gives the pairs 5, 7 and 6, 0.
        const size_t colon = item.find(':');
        LONGLONG mosi = 0, miso = 0;
        if (!ParseInteger(item.substr(0, colon), 0, largest, &mosi) ||
            (colon != std::string::npos && !ParseInteger(item.substr(colon + 1), 0, largest, &miso))) {
            *why = "--spi: \"" + item + "\" is not MOSI[:MISO] as numbers of " + std::to_string(bits) + " bits";
            return false;
        }
        words->push_back({static_cast<unsigned>(mosi), static_cast<unsigned>(miso)});
    }
    // getline yields no item after a final comma, so "5," would pass as one word without this
    // test. The order matters: an empty text leaves no words, and back() must not be called on an
    // empty string.
    if (words->empty() || text.back() == ',') return *why = "--spi wants words: MOSI[:MISO],...", false;
    return true;
}

// The options are read before the words because the word length limits their values. The output is
// written only after both have been accepted, so a refused call leaves it untouched.
bool MakeSpi(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    SerialTiming timing;
    LONGLONG mode = 0, bits = 0, half = 0, perFrame = 0;
    if (!options.Integer("mode", 0, 3, 0, &mode, why) || !options.Integer("bits", 1, kMaxBits, 8, &bits, why) ||
        !options.Integer("half", 1, 1 << 20, timing.halfPeriod, &half, why) ||
        !options.Integer("per-frame", 0, 1 << 20, 0, &perFrame, why))
        return false;
    timing.mode = static_cast<int>(mode);
    timing.bits = static_cast<int>(bits);
    timing.msbFirst = !options.Has("lsb");
    timing.halfPeriod = half;
    timing.wordsPerFrame = static_cast<int>(perFrame);
    std::vector<SerialWord> words;
    if (!ParseWords(value, timing.bits, &words, why)) return false;
    CSignalBuilder signal(4);
    const LONGLONG end = AddSerialWords(signal, {0, 1, 2, 3}, timing, words, 0);
    out->capture = signal.Build(end);
    out->channels = 4;
    const std::string order = timing.msbFirst ? "1" : "0";
    // The keys are the field names that CSpiSettings::Declared gives, so a field renamed there has
    // to be renamed here. Bit order 1 is MSB first.
    out->settings = {{"chipSelectChoice", std::to_string(kChipSelectChannelChoice)},
                     {"mode", std::to_string(mode)},
                     {"bitOrder", order},
                     {"frameLength", std::to_string(bits)}};
    return true;
}

}  // namespace

const SignalGenerator& SpiGenerator()
{
    // The defaults in brackets are only help text; those applied are in MakeSpi and SerialTiming,
    // so change them together. Mode 2, for example, means CPOL 1 and CPHA 0.
    static const SignalGenerator generator{
        "spi",
        "MOSI:MISO,...",
        "clocked words on CS 0, CLK 1, MOSI 2, MISO 3 (chip select low around each frame)",
        {{"mode", "M", "SPI mode 0..3 (CPOL = M / 2, CPHA = M % 2; 0)"},
         {"bits", "N", "bits a word, 1..32 (8)"},
         {"lsb", nullptr, "least significant bit first (most significant first)"},
         {"half", "N", "samples a clock half period (4)"},
         {"per-frame", "N", "words a chip-select frame (0: one frame for all)"}},
        MakeSpi,
    };
    return generator;
}
