// Serial-flash command frames on CS 0, CLK 1, SI 2, SO 3 (HOLD 4 high): SPI mode 0, bytes most
// significant bit first, one chip-select frame a command.
#include <sstream>

#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// The builder gets this count and the result reports it, so both must cover the highest channel
// driven, which is hold on 4.
constexpr int kChannels = 5;
constexpr int kHoldChannel = 4;

// "SI[:SO].SI[:SO]...,..." : frames of bytes.
bool ParseFrames(const std::string& text, std::vector<std::vector<SerialWord>>* frames, std::string* why)
{
    std::stringstream in(text);
    for (std::string frame; std::getline(in, frame, ',');) {
        std::vector<SerialWord> bytes;
        std::stringstream items(frame);
        for (std::string item; std::getline(items, item, '.');) {
            const size_t colon = item.find(':');
            // Both start at 0 for each item, so one without a colon sends 0 on SO: "3:7.5" becomes
            // the pairs 3, 7 and 5, 0.
            LONGLONG si = 0, so = 0;
            if (!ParseInteger(item.substr(0, colon), 0, 255, &si) ||
                (colon != std::string::npos && !ParseInteger(item.substr(colon + 1), 0, 255, &so))) {
                *why = "--spiform: \"" + item + "\" is not SI[:SO] as bytes";
                return false;
            }
            bytes.push_back({static_cast<unsigned>(si), static_cast<unsigned>(so)});
        }
        // Two commas in a row, as in "1,,2", give an empty frame string and end here.
        if (bytes.empty()) return *why = "--spiform: an empty frame", false;
        frames->push_back(bytes);
    }
    // getline yields nothing after a final comma, so "1," would pass as one frame without the look
    // at the last character. The empty test must come first: it keeps back() from running on an
    // empty text.
    if (frames->empty() || text.back() == ',') return *why = "--spiform wants frames: SI[:SO].SI[:SO],...", false;
    return true;
}

bool MakeSpiform(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    SerialTiming timing;
    LONGLONG half = 0;
    if (!options.Integer("spiform-half", 1, 1 << 20, timing.halfPeriod, &half, why)) return false;
    timing.halfPeriod = half;
    std::vector<std::vector<SerialWord>> frames;
    if (!ParseFrames(value, &frames, why)) return false;
    CSignalBuilder signal(kChannels);
    // Hold is set once at sample 0, as the frames below are given channels 0 to 3 only.
    signal.Set(kHoldChannel, 0, true);
    LONGLONG end = 0;
    // Each frame starts from the end returned for the one before; the last end closes the capture.
    for (const std::vector<SerialWord>& frame : frames)
        end = AddSerialWords(signal, {0, 1, 2, 3}, timing, frame, end);
    out->capture = signal.Build(end);
    out->channels = kChannels;
    return true;
}

}  // namespace

const SignalGenerator& SpiformGenerator()
{
    static const SignalGenerator generator{
        "spiform",
        "SI[:SO].SI[:SO]...,...",
        "serial-flash command frames (bytes on SI and SO) on CS 0, CLK 1, SI 2, SO 3, HOLD 4",
        {{"spiform-half", "N", "samples a clock half period (4)"}},
        MakeSpiform,
    };
    return generator;
}
