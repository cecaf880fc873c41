// DigRF control frames and sample packets on data 0, clock 1, enable 2; the DigRF plug-in is told
// the decode type, packet kind, address length and sampling edge.
#include <sstream>

#include "DigRfSignals.h"
#include "SignalGenerators.h"

namespace {

// The clock at the level between bits; a bit's cycle goes to the other level and back.
struct ClockedLines {
    // The helper holds references, so the builder, line numbers and timing passed in must outlive
    // it; t is its write position and moves forward with each cycle.
    CSignalBuilder& signal;
    const DigRfLines& lines;
    const DigRfTiming& timing;
    bool idleHigh;
    LONGLONG t;

    // One clock period from t: the data line set while the clock idles, the sampling edge after a
    // half period (enableLevel: what the enable line shows at that edge, unless negative).
    void Cycle(int dataLevel, int enableLevel = -1)
    {
        // The data line changes a half period before the sampling edge, so it is settled there.
        // With halfPeriod 4 and t at 28, data is set at 28, the clock leaves idle at 32 and
        // returns at 36, which is the new t. A negative level leaves the line as it is.
        if (dataLevel >= 0) signal.Set(lines.data, t, dataLevel != 0);
        if (enableLevel >= 0) signal.Set(lines.enable, t, enableLevel != 0);
        signal.Set(lines.clock, t + timing.halfPeriod, !idleHigh);
        signal.Set(lines.clock, t + 2 * timing.halfPeriod, idleHigh);
        t += 2 * timing.halfPeriod;
    }
    void Word(unsigned value, int bits)
    {
        // Sends the most significant bit first, the order in which the decoder's Field::Push()
        // shifts bits in. Bits above the given width are dropped.
        for (int bit = bits - 1; bit >= 0; --bit)
            Cycle(static_cast<int>((value >> bit) & 1u));
    }
};

}  // namespace

// With the default timing and start 0, a write raises enable at 24, starts its first bit at 28,
// takes 1 + 7 + 16 = 24 cycles of 8 samples, drops enable at 220 and returns 244. A read takes two
// cycles more.
LONGLONG AddDigRfCtrlFrames(CSignalBuilder& signal, const DigRfLines& lines, const DigRfTiming& timing,
                            const std::vector<DigRfFrame>& frames, LONGLONG start)
{
    // The clock idles low here whatever timing.fallingEdge says, so the middle of each cycle is a
    // rising edge.
    ClockedLines c{signal, lines, timing, false, start};
    for (const DigRfFrame& frame : frames) {
        c.t += timing.frameGap;
        if (timing.enableGlitch) {
            // The pulse is high from t - 2 to t - 1, so the gap must be longer than two samples to
            // keep it clear of the preceding frame's end.
            signal.Set(lines.enable, c.t - 2, true);
            signal.Set(lines.enable, c.t - 1, false);
        }
        signal.Set(lines.enable, c.t, true);
        c.t += timing.halfPeriod;
        c.Cycle(frame.read ? 1 : 0);
        c.Word(frame.address, timing.addressBits);
        if (frame.read) {
            // Enable falls exactly where the address ends, while the clock keeps running through
            // the wait and the data word.
            signal.Set(lines.enable, c.t, false);
            c.Cycle(0);  // the two periods' wait
            c.Cycle(0);
        }
        c.Word(frame.data, timing.dataBits);
        // After a read this repeats the low level set before the wait; after a write it is the
        // falling edge that closes the frame.
        signal.Set(lines.enable, c.t, false);
        signal.Set(lines.data, c.t, false);
    }
    return c.t + timing.frameGap;
}

LONGLONG AddDigRfPackets(CSignalBuilder& signal, const DigRfLines& lines, const DigRfTiming& timing, DigRfKind kind,
                         const std::vector<DigRfPacket>& packets, LONGLONG start)
{
    ClockedLines c{signal, lines, timing, timing.fallingEdge, start};
    // Puts the clock at its idle level before the first cycle; with fallingEdge it has to start
    // high, or the first sampling edge would not be a fall.
    signal.Set(lines.clock, start, c.idleHigh);
    for (const DigRfPacket& p : packets) {
        // Rx X2 carries Q on the enable line, so it can have neither a framing level nor a gap:
        // its packets follow each other every 8 cycles.
        if (kind != DigRfKind::kRxX2) {
            c.t += timing.frameGap;
            signal.Set(lines.enable, c.t, true);
            c.t += timing.halfPeriod;
        }
        switch (kind) {
        // Sends the low four bits alone, so 0x1A goes out as 1010; q is not used by the Tx kinds.
        case DigRfKind::kTxBlock: c.Word(p.i, 4); break;
        case DigRfKind::kTxStream:
            // Each of the four bits is held for 24 cycles, 96 in all, which is 768 samples at a
            // half period of 4.
            for (int bit = 3; bit >= 0; --bit)
                for (int period = 0; period < 24; ++period)
                    c.Cycle(static_cast<int>((p.i >> bit) & 1u));
            break;
        case DigRfKind::kRxX1:
            for (int bit = 7; bit >= 0; --bit) {
                c.Cycle(static_cast<int>((p.i >> bit) & 1u));
                c.Cycle(static_cast<int>((p.q >> bit) & 1u));
            }
            break;
        case DigRfKind::kRxX2:
            for (int bit = 7; bit >= 0; --bit)
                c.Cycle(static_cast<int>((p.i >> bit) & 1u), static_cast<int>((p.q >> bit) & 1u));
            break;
        case DigRfKind::kRx16:
            c.Word(p.i, 16);
            c.Word(p.q, 16);
            break;
        }
        if (kind != DigRfKind::kRxX2) {
            signal.Set(lines.enable, c.t, false);
            c.t += timing.halfPeriod;
        }
    }
    return c.t + timing.frameGap;
}

namespace {

// Indexed by the --digrf-kind number. The names from index 1 on must match the declared choices of
// packetKind, and their order must match DigRfKind, which is this index less one.
constexpr const char* kKinds[] = {"ctrl", "txstream", "txblock", "rxx1", "rxx2", "rx16"};

// "w:ADDR:DATA" or "r:ADDR:DATA" for control frames, "I[:Q]" for packets.
bool ParseItems(const std::string& text, bool ctrl, const DigRfTiming& timing, std::vector<DigRfFrame>* frames,
                std::vector<DigRfPacket>* packets, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        std::vector<std::string> parts;
        std::stringstream fields(item);
        for (std::string part; std::getline(fields, part, ':');)
            parts.push_back(part);
        LONGLONG a = 0, b = 0;
        if (ctrl) {
            // The count is tested first, so parts[0] to parts[2] exist when they are read. The
            // upper limits follow from the widths: 7 address bits allow 0 to 127.
            const bool ok = parts.size() == 3 && (parts[0] == "w" || parts[0] == "r") &&
                            ParseInteger(parts[1], 0, (LONGLONG{1} << timing.addressBits) - 1, &a) &&
                            ParseInteger(parts[2], 0, (LONGLONG{1} << timing.dataBits) - 1, &b);
            if (!ok) return *why = "--digrf: \"" + item + "\" is not w|r:ADDRESS:DATA within the widths", false;
            frames->push_back({parts[0] == "r", static_cast<unsigned>(a), static_cast<unsigned>(b)});
        } else {
            // Without ":Q" the second number stays 0. The range is 16 bits for each kind, even
            // those that send fewer.
            const bool ok = (parts.size() == 1 || parts.size() == 2) && ParseInteger(parts[0], 0, 0xFFFF, &a) &&
                            (parts.size() == 1 || ParseInteger(parts[1], 0, 0xFFFF, &b));
            if (!ok) return *why = "--digrf: \"" + item + "\" is not I[:Q] as 16-bit numbers", false;
            packets->push_back({static_cast<unsigned>(a), static_cast<unsigned>(b)});
        }
    }
    // getline() yields no last empty item for text ending in a comma, so that is tested here.
    // Empty text has given no items, and the first test then keeps back() from being called on it.
    if ((frames->empty() && packets->empty()) || text.back() == ',') return *why = "--digrf wants items", false;
    return true;
}

bool MakeDigRf(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    DigRfTiming timing;
    LONGLONG half = 0, addressBits = 0, dataBits = 0, kind = 0;
    std::string kindName = "ctrl";
    // The options are read before the items because the widths bound the numbers ParseItems()
    // accepts.
    if (!options.Integer("digrf-half", 1, 1 << 20, timing.halfPeriod, &half, why) ||
        !options.Integer("digrf-address-bits", 1, 24, 7, &addressBits, why) ||
        !options.Integer("digrf-data-bits", 1, 24, 16, &dataBits, why) ||
        !options.Integer("digrf-kind", 0, 5, 0, &kind, why))
        return false;
    timing.halfPeriod = half;
    timing.addressBits = static_cast<int>(addressBits);
    timing.dataBits = static_cast<int>(dataBits);
    timing.fallingEdge = options.Has("digrf-falling");
    const bool ctrl = kind == 0;
    if (ctrl && timing.fallingEdge) return *why = "--digrf-falling is for packets (--digrf-kind 1..5)", false;
    std::vector<DigRfFrame> frames;
    std::vector<DigRfPacket> packets;
    if (!ParseItems(value, ctrl, timing, &frames, &packets, why)) return false;
    CSignalBuilder signal(3);
    // The empty braces take the default DigRfLines: data 0, clock 1, enable 2, matching the three
    // channels. Kind 0 is the control frames, so the packet kinds shift down by one: option 4
    // becomes kRxX2, whose value is 3.
    const LONGLONG end = ctrl ? AddDigRfCtrlFrames(signal, {}, timing, frames, 0)
                              : AddDigRfPackets(signal, {}, timing, static_cast<DigRfKind>(kind - 1), packets, 0);
    out->capture = signal.Build(end);
    out->channels = 3;
    // These names and values are those declared in CDigRfSettings::Declared(), so the plug-in
    // decodes with the timing used to build the signal.
    out->settings = {{"decodeType", ctrl ? "ctrl" : "rxtx"},
                     {"addressLength", std::to_string(addressBits)},
                     {"triggerEdge", timing.fallingEdge ? "falling" : "rising"}};
    if (!ctrl) out->settings.push_back({"packetKind", kKinds[kind]});
    return true;
}

}  // namespace

const SignalGenerator& DigRfGenerator()
{
    static const SignalGenerator generator{
        "digrf",
        "w|r:ADDR:DATA,... or I[:Q],...",
        "DigRF control frames or sample packets on data 0, clock 1, enable 2",
        {{"digrf-kind", "K", "0 control frames (0), 1 Tx Stream, 2 Tx Block, 3 Rx X1, 4 Rx X2, 5 Rx 16"},
         {"digrf-half", "N", "samples a clock half period (4)"},
         {"digrf-address-bits", "N", "address bits of a control frame, 1..24 (7)"},
         {"digrf-data-bits", "N", "data bits of a control frame, 1..24 (16)"},
         {"digrf-falling", nullptr, "packets sampled on the falling clock edge (rising)"}},
        MakeDigRf,
    };
    return generator;
}
