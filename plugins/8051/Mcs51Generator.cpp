// Bus cycles of an MCS-51 program (see Mcs51Signal.h) on ALE = channel 0, PSEN = 1, P0 = 2-9 and
// P2 = 10-17, the instructions in the order they execute.
#include <algorithm>
#include <sstream>

#include "Mcs51Signal.h"
#include "SignalGenerators.h"

namespace {
// Six steps make a slot: the address with ALE high, ALE low, two steps with PSEN low, one with the
// byte held on after PSEN rises, one with P0 released.
constexpr int kStepsPerSlot = 6;
constexpr int kPortBits = 8;
constexpr uint8_t kFloatingPort = 0xFF;

// Bit 0 goes to channel `first`, the higher bits to the channels after it: 0x30 on a port starting
// at channel 2 raises channels 6 and 7 and lowers the other six.
void SetPort(CSignalBuilder& signal, int first, uint8_t value, LONGLONG at)
{
    for (int bit = 0; bit < kPortBits; ++bit)
        signal.Set(first + bit, at, ((value >> bit) & 1) != 0);
}
}  // namespace

// Call this before the first slot: it sets the levels from which the first ALE rise and the first
// PSEN fall become edges.
void StartMcs51Bus(CSignalBuilder& signal, const Mcs51Lines& lines)
{
    signal.Set(lines.ale, 0, false);
    signal.Set(lines.psen, 0, true);
    SetPort(signal, lines.p0, kFloatingPort, 0);
    SetPort(signal, lines.p2, 0, 0);
}

// With a step of 2 and `at` = 8, ALE rises at 8 and falls at 10, PSEN is low from 12 to 16, P0
// floats from 18, and the slot ends at 20, where the next one can begin.
LONGLONG AddMcs51Slot(CSignalBuilder& signal, const Mcs51Lines& lines, uint16_t address, const uint8_t* byte,
                      LONGLONG at)
{
    const LONGLONG t = lines.step;
    signal.Set(lines.ale, at, true);
    SetPort(signal, lines.p2, static_cast<uint8_t>(address >> 8), at);
    SetPort(signal, lines.p0, static_cast<uint8_t>(address & 0xFF), at);
    signal.Set(lines.ale, at + t, false);  // the address is latched here
    // Without a byte PSEN stays high and P0 keeps the low address byte until it floats, so no code
    // read appears on the bus.
    if (byte != nullptr) {
        SetPort(signal, lines.p0, *byte, at + 2 * t);
        signal.Set(lines.psen, at + 2 * t, false);
        signal.Set(lines.psen, at + 4 * t, true);  // the byte is read here
    }
    // P0 is released one step after PSEN rises, so a reader sampling at that edge still finds the
    // byte.
    SetPort(signal, lines.p0, kFloatingPort, at + 5 * t);
    return at + kStepsPerSlot * t;
}

LONGLONG AddMcs51Instruction(CSignalBuilder& signal, const Mcs51Lines& lines, const Mcs51Executed& instruction,
                             LONGLONG at)
{
    const uint16_t pc = instruction.address;
    const uint8_t dummy = 0x00;  // what a dummy fetch reads is thrown away
    // Only the address and the first byte count here; `cycles` is not consulted. Three slots and
    // the gap last four slot times, 48 samples at a step of 2.
    if (instruction.movx) {
        at = AddMcs51Slot(signal, lines, pc, &instruction.bytes[0], at);
        at = AddMcs51Slot(signal, lines, static_cast<uint16_t>(pc + 1), &dummy, at);
        at = AddMcs51Slot(signal, lines, 0x8000, nullptr, at);  // the external data address, no code read
        return at + kStepsPerSlot * lines.step;                 // the data cycle: no ALE pulse
    }
    // LJMP with 3 bytes and 2 cycles fills four slots, the last a dummy fetch at pc + 3. The byte
    // count wins when it is larger, so no given byte is dropped.
    const int slots = std::max<int>(2 * instruction.cycles, static_cast<int>(instruction.bytes.size()));
    for (int i = 0; i < slots; ++i) {
        const bool fetch = static_cast<size_t>(i) < instruction.bytes.size();
        // The cast wraps the fetch address from 0xFFFF to 0x0000.
        at = AddMcs51Slot(signal, lines, static_cast<uint16_t>(pc + i),
                          fetch ? &instruction.bytes[static_cast<size_t>(i)] : &dummy, at);
    }
    return at;
}

PlugBusArray Mcs51Buses(const Mcs51Lines& lines)
{
    auto range = [](int first, int count) {
        ChannelMask mask;
        for (int c = first; c < first + count; ++c)
            mask.set(static_cast<size_t>(c));
        return mask;
    };
    return {{range(lines.ale, 1), "ALE"},
            {range(lines.psen, 1), "PSEN"},
            {range(lines.p0, kPortBits), "P0"},
            {range(lines.p2, kPortBits), "P2"}};
}

namespace {

// "ADDR:BYTES/CYCLES", hexadecimal address and bytes, "x" after the cycles for a MOVX.
bool ParseExecuted(const std::string& text, Mcs51Executed* out)
{
    // "0030:7412/1" gives address 0x0030, bytes 74 12 and one cycle. On failure `out` may be
    // partly filled, so the caller must discard it.
    const size_t colon = text.find(':'), slash = text.find('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) return false;
    LONGLONG address = 0, cycles = 0;
    if (!ParseInteger("0x" + text.substr(0, colon), 0, 0xFFFF, &address)) return false;
    const std::string bytes = text.substr(colon + 1, slash - colon - 1);
    std::string tail = text.substr(slash + 1);
    // The "x" has to come off before the cycle count is parsed as a number.
    out->movx = !tail.empty() && tail.back() == 'x';
    if (out->movx) tail.pop_back();
    // Six digits are the three bytes of the longest instruction; at least one byte is required
    // because the MOVX path reads bytes[0] unconditionally.
    if (bytes.empty() || bytes.size() % 2 != 0 || bytes.size() > 6 || !ParseInteger(tail, 1, 4, &cycles)) return false;
    out->bytes.clear();
    for (size_t i = 0; i < bytes.size(); i += 2) {
        LONGLONG byte = 0;
        if (!ParseInteger("0x" + bytes.substr(i, 2), 0, 255, &byte)) return false;
        out->bytes.push_back(static_cast<uint8_t>(byte));
    }
    out->address = static_cast<uint16_t>(address);
    out->cycles = static_cast<int>(cycles);
    return true;
}

bool MakeMcs51(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    Mcs51Lines lines;
    LONGLONG repeat = 1;
    if (!options.Integer("mcs51-step", 1, 1 << 20, lines.step, &lines.step, why) ||
        !options.Integer("mcs51-repeat", 1, 1 << 24, 1, &repeat, why))
        return false;
    std::vector<Mcs51Executed> program;
    std::stringstream list(value);
    // An empty item between two commas has no colon and is refused; an empty list leaves the
    // program empty and the bus at rest.
    for (std::string item; std::getline(list, item, ',');) {
        Mcs51Executed executed;
        if (!ParseExecuted(item, &executed))
            return *why = "--mcs51: \"" + item + "\" is not ADDR:BYTES/CYCLES[x] (hexadecimal address and bytes)",
                   false;
        program.push_back(executed);
    }
    CSignalBuilder signal(kMcs51Channels);
    StartMcs51Bus(signal, lines);
    // The bus rests for four steps first, so at a step of 2 ALE rises at 8 and first falls at 10.
    LONGLONG at = 4 * lines.step;
    // `at` runs on across the passes, so each repeat follows the one before without a gap.
    for (LONGLONG pass = 0; pass < repeat; ++pass)
        for (const Mcs51Executed& executed : program)
            at = AddMcs51Instruction(signal, lines, executed, at);
    out->capture = signal.Build(at + 10);
    out->channels = kMcs51Channels;
    return true;
}

}  // namespace

const SignalGenerator& Mcs51Generator()
{
    static const SignalGenerator generator{
        "mcs51",
        "ADDR:BYTES/CYCLES[x],...",
        "MCS-51 external bus cycles of the instructions as executed (x: MOVX) on ALE = channel 0, PSEN = 1, "
        "P0 = 2-9, P2 = 10-17; name the buses with --bus",
        {{"mcs51-step", "N", "samples per step of a bus slot, six steps a slot (2)"},
         {"mcs51-repeat", "N", "runs of the whole program (1)"}},
        MakeMcs51,
    };
    return generator;
}
