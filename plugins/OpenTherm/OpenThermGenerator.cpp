// OpenTherm exchanges: "MSG:ID:VALUE" a request on channel 0 (the RXD line) of message type, data
// id and a 16-bit data value; "REQUEST/REPLY" adds the reply on channel 1 (TXD) after it. The
// plug-in is told the bit rate (at the sample rate the signal is made at) and the data length.
#include "OpenThermSynth.h"
#include "SignalGenerators.h"

std::vector<bool> OpenThermFrameBits(const OpenThermFrame& f)
{
    std::vector<bool> fields;
    auto push = [&fields](unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i)
            fields.push_back(i < 32 && ((value >> i) & 1u) != 0);
    };
    push(f.msgType, 3);
    push(f.spare, 4);
    push(f.dataId, 8);
    push(f.value, f.dataBits);
    int ones = 0;
    for (bool bit : fields)
        ones += bit ? 1 : 0;
    const bool parity = (ones % 2 == 1) != f.flipParity;  // even over the frame
    std::vector<bool> bits{true, parity};
    bits.insert(bits.end(), fields.begin(), fields.end());
    bits.push_back(f.stop);
    return bits;
}

LONGLONG AddOpenThermCells(CSignalBuilder& signal, int channel, const std::vector<bool>& bits, LONGLONG bitSamples,
                           LONGLONG start)
{
    LONGLONG at = start;
    for (bool bit : bits) {
        // The middle change no earlier than half a bit time into the cell, where a receiver looks.
        signal.Set(channel, at, bit);
        signal.Set(channel, at + (bitSamples + 1) / 2, !bit);
        at += bitSamples;
    }
    signal.Set(channel, at, false);
    return at;
}

namespace {

bool ParseFrame(const std::string& frame, OpenThermFrame* f, std::string* why)
{
    const size_t a = frame.find(':'), b = frame.find(':', a + 1);
    LONGLONG msg = 0, id = 0, value = 0;
    if (a == std::string::npos || b == std::string::npos || !ParseInteger(frame.substr(0, a), 0, 7, &msg) ||
        !ParseInteger(frame.substr(a + 1, b - a - 1), 0, 255, &id) ||
        !ParseInteger(frame.substr(b + 1), 0, 0xFFFF, &value))
        return *why = "--opentherm: \"" + frame + "\" is not MSG:ID:VALUE (0..7, 0..255, 0..0xFFFF)", false;
    f->msgType = static_cast<unsigned>(msg);
    f->dataId = static_cast<unsigned>(id);
    f->value = static_cast<unsigned>(value);
    return true;
}

bool MakeOpenTherm(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bit = 1000, gap = 20000;
    if (!options.Integer("ot-bit", 2, 1 << 20, bit, &bit, why) ||
        !options.Integer("ot-gap", 1, 1 << 26, gap, &gap, why))
        return false;
    // The decoder steps a bit time on from each cell's start: only the exact bit rate finds the cells.
    std::string baudRate;
    if (!options.BitRateSetting("ot-bit", bit, 1, &baudRate, why, 0)) return false;
    CSignalBuilder signal(2);
    signal.Set(0, 0, false);
    signal.Set(1, 0, false);
    LONGLONG at = gap;
    for (size_t from = 0; from <= value.size();) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::string exchange = value.substr(from, comma - from);
        const size_t slash = exchange.find('/');
        OpenThermFrame request, reply;
        if (!ParseFrame(exchange.substr(0, slash), &request, why)) return false;
        at = AddOpenThermCells(signal, 0, OpenThermFrameBits(request), bit, at) + gap;
        if (slash != std::string::npos) {
            if (!ParseFrame(exchange.substr(slash + 1), &reply, why)) return false;
            at = AddOpenThermCells(signal, 1, OpenThermFrameBits(reply), bit, at) + gap;
        }
        from = comma + 1;
    }
    out->capture = signal.Build(at);
    out->channels = 2;
    // The data value goes most significant bit first.
    out->settings = {{"baudRate", baudRate}, {"dataBits", "16"}, {"bitOrder", "msb"}};
    return true;
}

}  // namespace

const SignalGenerator& OpenThermGenerator()
{
    static const SignalGenerator generator{
        "opentherm",
        "MSG:ID:VALUE[/MSG:ID:VALUE],...",
        "OpenTherm requests on channel 0 (RXD), \"REQUEST/REPLY\" with the reply on channel 1 (TXD)",
        {{"ot-bit", "N", "samples a bit, a whole part of --rate (1000: 1 kbit/s at 1 MHz)"},
         {"ot-gap", "N", "idle samples between frames (20000)"}},
        MakeOpenTherm,
    };
    return generator;
}
