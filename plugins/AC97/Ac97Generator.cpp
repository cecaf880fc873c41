// AC'97 frames on BIT_CLK 0, SYNC 1, SDATA_OUT 2, SDATA_IN 3: SYNC rises one clock before each
// frame and stays high for the 16 TAG bits (or as many clocks as asked: controllers differ); every
// bit is driven at a rising clock edge and read at the falling one. A one-sample SYNC spike can be
// put into every frame, where a codec must not take it for the next frame. Each frame carries the given command address and data in slots 1 and 2 on
// SDATA_OUT (their reserved low bits sent as 0), slots 3 to 12 count (slot k of frame f:
// k * 0x10000 + f), and SDATA_IN carries the inverse of every SDATA_OUT bit but the reserved
// ones. The capture can be cut at either end to start or stop inside a frame.
#include <sstream>

#include "SignalGenerators.h"

namespace {

constexpr int kClock = 0, kSync = 1, kOut = 2, kIn = 3;
constexpr int kFrameBits = 256, kTagBits = 16, kSlotBits = 20, kSlots = 13;
constexpr unsigned kTag = 0xF800;  // codec ready, slots 1 to 4 valid

struct Command {
    unsigned address = 0;
    unsigned data = 0;
};

bool ParseCommands(const std::string& text, std::vector<Command>* commands, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t colon = item.find(':');
        LONGLONG address = 0, data = 0;
        if (colon == std::string::npos || !ParseInteger(item.substr(0, colon), 0, 0xFFFFF, &address) ||
            !ParseInteger(item.substr(colon + 1), 0, 0xFFFFF, &data)) {
            *why = "--ac97: \"" + item + "\" is not SLOT1:SLOT2 as 20-bit numbers";
            return false;
        }
        commands->push_back({static_cast<unsigned>(address), static_cast<unsigned>(data)});
    }
    if (commands->empty() || text.back() == ',') return *why = "--ac97 wants frames: SLOT1:SLOT2,...", false;
    return true;
}

constexpr unsigned kCommandReserved = 0xFFF, kDataReserved = 0xF, kStatusReserved = 0x3;

// The bits of one frame on SDATA_OUT (or SDATA_IN), first bit first.
std::vector<bool> FrameBits(const Command& command, int frame, bool in)
{
    const unsigned invert = in ? 0xFFFFFu : 0u;
    std::vector<bool> bits;
    auto push = [&bits](unsigned value, int count) {
        for (int b = count - 1; b >= 0; --b)
            bits.push_back((value >> b) & 1u);
    };
    push((kTag ^ invert) & 0xFFFFu, kTagBits);
    push((command.address ^ invert) & ~(in ? kStatusReserved : kCommandReserved) & 0xFFFFFu, kSlotBits);
    push((command.data ^ invert) & ~kDataReserved & 0xFFFFFu, kSlotBits);
    for (int k = 3; k < kSlots; ++k)
        push(((static_cast<unsigned>(k) * 0x10000u + static_cast<unsigned>(frame)) ^ invert) & 0xFFFFFu, kSlotBits);
    return bits;
}

bool MakeAc97(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG half = 0, from = 0, cut = 0, syncClocks = 0, spike = 0;
    if (!options.Integer("ac97-half", 1, 1 << 20, 2, &half, why) ||
        !options.Integer("ac97-from", 0, 1LL << 40, 0, &from, why) ||
        !options.Integer("ac97-cut", 0, 1LL << 40, 0, &cut, why) ||
        !options.Integer("ac97-sync", 1, kFrameBits - 1, kTagBits, &syncClocks, why) ||
        !options.Integer("ac97-spike", 0, 2 * half * kFrameBits - 1, 0, &spike, why))
        return false;
    if (spike != 0 && spike <= 2 * half * syncClocks)
        return *why = "--ac97-spike must lie after the SYNC pulse (" + std::to_string(2 * half * syncClocks) + ")",
               false;
    std::vector<Command> commands;
    if (!ParseCommands(value, &commands, why)) return false;
    CSignalBuilder signal(4);
    // Positions before `from` only set the levels the capture starts with.
    const auto set = [&signal, from](int channel, LONGLONG at, bool level) {
        signal.Set(channel, at < from ? 0 : at - from, level);
    };
    const auto rise = [half](LONGLONG edge) { return half + 2 * half * edge; };
    const LONGLONG edges = 1 + static_cast<LONGLONG>(commands.size()) * kFrameBits + 4;
    for (LONGLONG r = 0; r < edges; ++r) {
        set(kClock, rise(r), true);
        set(kClock, rise(r) + half, false);
    }
    set(kSync, 0, false);
    for (size_t f = 0; f < commands.size(); ++f) {
        const LONGLONG syncEdge = 1 + static_cast<LONGLONG>(f) * kFrameBits;
        set(kSync, rise(syncEdge), true);
        set(kSync, rise(syncEdge + syncClocks), false);
        if (spike != 0) {
            set(kSync, rise(syncEdge) + spike, true);
            set(kSync, rise(syncEdge) + spike + 1, false);
        }
        const std::vector<bool> outBits = FrameBits(commands[f], static_cast<int>(f), false);
        const std::vector<bool> inBits = FrameBits(commands[f], static_cast<int>(f), true);
        for (size_t j = 0; j < outBits.size(); ++j) {
            const LONGLONG at = rise(syncEdge + 1 + static_cast<LONGLONG>(j));
            set(kOut, at, outBits[j]);
            set(kIn, at, inBits[j]);
        }
    }
    const LONGLONG end = rise(edges) + half - from - cut;
    if (end <= 0) return *why = "--ac97-from and --ac97-cut leave no capture", false;
    out->capture = signal.Build(end);
    out->channels = 4;
    out->settings = {{"clockBus", "0"}, {"syncBus", "1"}, {"outBus", "2"}, {"inBus", "3"}};
    return true;
}

}  // namespace

const SignalGenerator& Ac97Generator()
{
    static const SignalGenerator generator{
        "ac97",
        "SLOT1:SLOT2,...",
        "AC'97 frames on BIT_CLK 0, SYNC 1, SDATA_OUT 2, SDATA_IN 3 (SDATA_IN the inverse of SDATA_OUT)",
        {{"ac97-half", "N", "samples a BIT_CLK half period (2)"},
         {"ac97-from", "N", "the capture starts N samples into the link (0)"},
         {"ac97-cut", "N", "the capture ends N samples before the link does (0)"},
         {"ac97-sync", "N", "SYNC high for N bit clocks (16)"},
         {"ac97-spike", "N", "a one-sample SYNC spike N samples after each frame's SYNC rise (none)"}},
        MakeAc97,
    };
    return generator;
}
