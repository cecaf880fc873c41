// Quad-SPI command frames on CS 0, CLK 1, IO0..IO3 2..5 (see QuadSpiSignals.h).
#include <sstream>

#include "SignalGenerators.h"
#include "plugins/QuadSPI/QuadSpiSignals.h"

namespace {

constexpr int kChipSelect = 0, kSpiClock = 1, kIo0 = 2;

int BitsPerEdge(QuadSpiLines lines) { return lines == QuadSpiLines::kQuad ? 4 : lines == QuadSpiLines::kDual ? 2 : 1; }

}  // namespace

// The running time t is shared by the frame loop and the edge lambda, and it moves on with each
// clock. With halfPeriod 4, start 0 and one frame of eight bits on IO0, chip select falls at 16,
// the first bit is set up at 20 and clocked at 24, the eight clocks end at 84, chip select rises
// at 88 and the result is 104.
LONGLONG AddQuadSpiFrames(CSignalBuilder& signal, const std::vector<QuadSpiFrame>& frames, LONGLONG halfPeriod,
                          LONGLONG start, int tail)
{
    LONGLONG t = start;
    signal.Set(kChipSelect, t, true);
    signal.Set(kSpiClock, t, false);
    // Sends one clock: bit n of levels goes to IOn if bit n of lineMask is set, and lines outside
    // the mask are held low. It captures t by reference and leaves it at the falling edge, where
    // the next clock sets up its lines.
    auto edge = [&](unsigned levels, int lineMask) {
        // The lines change while the clock is low; the device samples them on the rising edge.
        for (int line = 0; line < 4; ++line)
            signal.Set(kIo0 + line, t, (lineMask >> line) & 1 ? ((levels >> line) & 1) != 0 : false);
        signal.Set(kSpiClock, t + halfPeriod, true);
        signal.Set(kSpiClock, t + 2 * halfPeriod, false);
        t += 2 * halfPeriod;
    };
    for (const QuadSpiFrame& frame : frames) {
        t += 4 * halfPeriod;
        signal.Set(kChipSelect, t, false);
        t += halfPeriod;
        for (const QuadSpiSegment& segment : frame) {
            const int width = BitsPerEdge(segment.lines);
            // Takes the top bits first: a quad segment 0x5A of 8 bits runs with shift 4 and then
            // 0, sending 5 and then A. The loop ends once shift is negative, so bits has to be a
            // multiple of width or the lowest bits are not sent.
            for (int shift = segment.bits - width; shift >= 0; shift -= width) {
                const unsigned chunk = static_cast<unsigned>(segment.value >> shift) & ((1u << width) - 1);
                switch (segment.lines) {
                case QuadSpiLines::kIo0: edge(chunk, 1); break;
                // The single bit moves up to position 1 because edge() maps bit positions to
                // lines; mask 2 drives IO1 alone.
                case QuadSpiLines::kIo1: edge(chunk << 1, 2); break;
                case QuadSpiLines::kDual: edge(chunk, 3); break;  // IO1 the higher bit, IO0 the lower
                case QuadSpiLines::kQuad: edge(chunk, 15); break;
                }
            }
        }
        for (int i = 0; i < tail; ++i)
            edge(0, 0);
        t += halfPeriod;
        signal.Set(kChipSelect, t, true);
        for (int line = 0; line < 4; ++line)
            signal.Set(kIo0 + line, t, false);
    }
    return t + 4 * halfPeriod;
}

namespace {

// "s:HEX.o:HEX.d:HEX.q:HEX,...": segments on IO0 (s), IO1 (o), dual (d) or quad (q) lines, each
// HEX digit four bits.
bool ParseFrames(const std::string& text, std::vector<QuadSpiFrame>* frames, std::string* why)
{
    std::stringstream in(text);
    for (std::string frame; std::getline(in, frame, ',');) {
        QuadSpiFrame segments;
        std::stringstream items(frame);
        for (std::string item; std::getline(items, item, '.');) {
            // The position of a letter in this string is cast to QuadSpiLines below, so its order
            // must stay that of the enum: s 0, o 1, d 2, q 3.
            const std::string lines = "sodq";
            const std::string hex = item.size() > 2 ? item.substr(2) : "";
            LONGLONG value = 0;
            // The length test comes first so that item[1] is read only when it exists. Fifteen
            // digits are at most 60 bits, which fit a LONGLONG without touching its sign.
            if (item.size() < 3 || item[1] != ':' || lines.find(item[0]) == std::string::npos || hex.size() > 15 ||
                !ParseInteger("0x" + hex, 0, 0x7FFFFFFFFFFFFFFFLL, &value)) {
                *why = "--quadspi: \"" + item + "\" is not s|o|d|q:HEX";
                return false;
            }
            // The width comes from the number of digits, not from the value, so leading zeros are
            // sent too: "q:05" is 8 bits, two clocks on four lines.
            segments.push_back({static_cast<QuadSpiLines>(lines.find(item[0])), static_cast<unsigned long long>(value),
                                static_cast<int>(hex.size()) * 4});
        }
        // Two commas in a row give an empty part, which ends up here with no segments.
        if (segments.empty()) return *why = "--quadspi: an empty frame", false;
        frames->push_back(segments);
    }
    // getline yields no empty part after a final comma, so that case is tested on the text itself.
    // An empty text leaves frames empty, and the short circuit then keeps back() from being called
    // on it.
    if (frames->empty() || text.back() == ',') return *why = "--quadspi wants frames: s|o|d|q:HEX....,...", false;
    return true;
}

bool MakeQuadSpi(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG half = 0, family = 0;
    if (!options.Integer("quadspi-half", 1, 1 << 20, 4, &half, why) ||
        !options.Integer("quadspi-family", 0, 3, 0, &family, why))
        return false;
    std::vector<QuadSpiFrame> frames;
    if (!ParseFrames(value, &frames, why)) return false;
    CSignalBuilder signal(kQuadSpiChannels);
    const LONGLONG end = AddQuadSpiFrames(signal, frames, half, 0);
    out->capture = signal.Build(end);
    out->channels = kQuadSpiChannels;
    // The family does not change the signal; it is only passed along as a setting for the decoder.
    out->settings = {{"family", std::to_string(family)}};
    return true;
}

}  // namespace

const SignalGenerator& QuadSpiGenerator()
{
    static const SignalGenerator generator{
        "quadspi",
        "s|o|d|q:HEX....,...",
        "quad-SPI command frames (segments on IO0, IO1, dual or quad lines) on CS 0, CLK 1, IO0..IO3 2..5",
        {{"quadspi-half", "N", "samples a clock half period (4)"},
         {"quadspi-family", "F", "the flash family the plug-in is told, 0..3 (0)"}},
        MakeQuadSpi,
    };
    return generator;
}
