// Stereo audio words on SCK 0, WS 1, SD 2: WS low carries the left word, high the right one, in
// I2S (the word one clock after WS changes), left- or right-justified alignment. The link opens
// with a right half of zeros and closes with a left half of zeros, so every word has its WS
// change on both sides; data and WS change on the falling clock edge.
#include <algorithm>
#include <sstream>

#include "SignalGenerators.h"

namespace {

constexpr int kSck = 0, kWs = 1, kSd = 2;

struct AudioWord {
    unsigned left = 0;
    unsigned right = 0;
};

bool ParseAudioWords(const std::string& text, int bits, std::vector<AudioWord>* words, std::string* why)
{
    const LONGLONG largest = bits >= 32 ? 0xFFFFFFFFLL : (LONGLONG{1} << bits) - 1;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        LONGLONG left = 0, right = 0;
        if (colon == std::string::npos || !ParseInteger(item.substr(0, colon), 0, largest, &left) ||
            !ParseInteger(item.substr(colon + 1), 0, largest, &right)) {
            *why = "--iis: \"" + item + "\" is not LEFT:RIGHT as numbers of " + std::to_string(bits) + " bits";
            return false;
        }
        words->push_back({static_cast<unsigned>(left), static_cast<unsigned>(right)});
    }
    if (words->empty() || text.back() == ',') return *why = "--iis wants words: LEFT:RIGHT,...", false;
    return true;
}

// The level of SD in each clock slot of the link.
std::vector<bool> DataSlots(const std::vector<unsigned>& halves, int clocks, int bits, int format)
{
    std::vector<bool> sd(halves.size() * static_cast<size_t>(clocks) + 1, false);
    for (size_t k = 0; k < halves.size(); ++k) {
        // I2S starts one clock late; right-justified ends with the half.
        size_t first = k * static_cast<size_t>(clocks);
        if (format == 0) first += 1;
        if (format == 2) first += static_cast<size_t>(clocks - bits);
        for (int b = 0; b < bits; ++b)
            sd[first + static_cast<size_t>(b)] = (halves[k] >> (bits - 1 - b)) & 1u;
    }
    return sd;
}

bool MakeIis(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bits = 0, clocks = 0, format = 0, half = 0;
    if (!options.Integer("audio-bits", 8, 32, 16, &bits, why) ||
        !options.Integer("audio-format", 0, 2, 0, &format, why) ||
        !options.Integer("sck-half", 1, 1 << 20, 4, &half, why) ||
        !options.Integer("ws-clocks", bits, 64, bits, &clocks, why))
        return false;
    if (bits % 8 != 0) return *why = "--audio-bits: the plug-in reads 8, 16, 24 or 32 bits", false;
    std::vector<AudioWord> words;
    if (!ParseAudioWords(value, static_cast<int>(bits), &words, why)) return false;
    // Halves: the opening right half, the words, the closing left half.
    std::vector<unsigned> halves{0};
    for (const AudioWord& w : words) {
        halves.push_back(w.left);
        halves.push_back(w.right);
    }
    halves.push_back(0);
    const int n = static_cast<int>(clocks);
    const std::vector<bool> sd = DataSlots(halves, n, static_cast<int>(bits), static_cast<int>(format));
    CSignalBuilder signal(3);
    signal.Set(kWs, 0, true);
    for (size_t j = 0; j < sd.size(); ++j) {
        const LONGLONG fall = static_cast<LONGLONG>(j) * 2 * half;  // each slot: low half, then high half
        signal.Set(kSck, fall, false);
        signal.Set(kSck, fall + half, true);
        signal.Set(kSd, fall, sd[j]);
        const size_t k = std::min(j / static_cast<size_t>(n), halves.size() - 1);  // the last slot stays left
        signal.Set(kWs, fall, k % 2 == 0);
    }
    const LONGLONG end = static_cast<LONGLONG>(sd.size()) * 2 * half + half;
    signal.Set(kSck, end - half, false);
    out->capture = signal.Build(end);
    out->channels = 3;
    const std::string length = std::to_string(bits / 8 - 1);
    out->settings = {{"format", std::to_string(format)}, {"sampleLenIndex", length}, {"validLenIndex", length}};
    return true;
}

}  // namespace

const SignalGenerator& IisGenerator()
{
    static const SignalGenerator generator{
        "iis",
        "LEFT:RIGHT,...",
        "audio words on SCK 0, WS 1 (low: left), SD 2, between a right and a left half of zeros",
        {{"audio-bits", "N", "bits a word: 8, 16, 24 or 32 (16)"},
         {"ws-clocks", "N", "clocks a WS half-period, at least the word's bits (the word's bits)"},
         {"audio-format", "F", "0 I2S, 1 left-justified, 2 right-justified (0)"},
         {"sck-half", "N", "samples an SCK half period (4)"}},
        MakeIis,
    };
    return generator;
}
