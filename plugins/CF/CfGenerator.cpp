// CompactFlash True-IDE register accesses (CfSignals.h).
#include <sstream>

#include "CfSignals.h"
#include "SignalGenerators.h"

namespace {

// These must stay in step with CfSignals.h: the data bits fill channels 5 to 20, right up to the
// read strobe on 21.
constexpr int kAddressChannel = 0, kAddressBits = 5, kDataChannel = 5, kDataBits = 16;

// Bit b of value goes to channel first + b, and bits of value above the given count are dropped.
// The idle address 0x18 over five channels from 0 drives channels 3 and 4 high and 0 to 2 low.
void SetBits(CSignalBuilder& signal, int first, int bits, unsigned value, LONGLONG at)
{
    for (int b = 0; b < bits; ++b)
        signal.Set(first + b, at, ((value >> b) & 1) != 0);
}

// Appends as it goes, so after a refusal the vector still holds the items before the bad one;
// MakeCf then drops it. "w:22:236" becomes a write of 236 to address 22.
bool ParseAccesses(const std::string& text, std::vector<CfAccess>* accesses, std::string* why)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        std::stringstream parts(item);
        std::string kind, address, data;
        std::getline(parts, kind, ':');
        std::getline(parts, address, ':');
        // With no delimiter given, this takes the rest of the item, so an extra colon ends up in
        // the data text rather than being dropped.
        std::getline(parts, data);
        LONGLONG a = 0, d = 0;
        if ((kind != "r" && kind != "w") || !ParseInteger(address, 0, 31, &a) || !ParseInteger(data, 0, 0xFFFF, &d)) {
            *why = "--cf: \"" + item + "\" is not r|w:ADDRESS:DATA (ADDRESS 0..31, DATA 16 bits)";
            return false;
        }
        accesses->push_back({kind == "w", static_cast<unsigned>(a), static_cast<unsigned>(d)});
    }
    // The comma operator stores the message and then returns false. Empty text gets here because
    // the loop above finds no item in it.
    if (accesses->empty()) return *why = "--cf wants accesses: r|w:ADDRESS:DATA,...", false;
    return true;
}

bool MakeCf(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    CfTiming timing;
    LONGLONG setup = 0, pulse = 0, hold = 0, gap = 0, idle = 0;
    // The pulse needs two samples because the data changes one sample after the fall and must be
    // there before the rise. A gap of at least one keeps the idle address visible between
    // accesses.
    if (!options.Integer("cf-setup", 1, 1 << 20, timing.setup, &setup, why) ||
        !options.Integer("cf-pulse", 2, 1 << 20, timing.pulse, &pulse, why) ||
        !options.Integer("cf-hold", 1, 1 << 20, timing.hold, &hold, why) ||
        !options.Integer("cf-gap", 1, 1 << 20, timing.gap, &gap, why) ||
        !options.Integer("cf-idle-data", 0, 0xFFFF, 0, &idle, why))
        return false;
    timing = {setup, pulse, hold, gap, static_cast<unsigned>(idle)};
    std::vector<CfAccess> accesses;
    if (!ParseAccesses(value, &accesses, why)) return false;
    CSignalBuilder signal(kCfChannels);
    const LONGLONG end = AddCfAccesses(signal, timing, accesses, 0);
    out->capture = signal.Build(end);
    out->channels = kCfChannels;
    return true;
}

}  // namespace

// With the default timing and start 0, the first access has its address at 6, fall at 10, data at
// 11, rise at 18, idle data at 19 and idle address at 21. Each access adds 21 samples, and the
// closing gap makes the end 27.
LONGLONG AddCfAccesses(CSignalBuilder& signal, const CfTiming& timing, const std::vector<CfAccess>& accesses,
                       LONGLONG start)
{
    LONGLONG at = start;
    SetBits(signal, kAddressChannel, kAddressBits, kCfIdleAddress, at);
    SetBits(signal, kDataChannel, kDataBits, timing.idleData, at);
    signal.Set(kCfIordChannel, at, true);
    signal.Set(kCfIowrChannel, at, true);
    for (const CfAccess& access : accesses) {
        at += timing.gap;
        SetBits(signal, kAddressChannel, kAddressBits, access.address, at);
        const LONGLONG fall = at + timing.setup, rise = fall + timing.pulse;
        const int strobe = access.write ? kCfIowrChannel : kCfIordChannel;
        signal.Set(strobe, fall, false);
        // The host drives a written value, the card a read one, from just after the strobe falls
        // until just after it rises.
        SetBits(signal, kDataChannel, kDataBits, access.data, fall + 1);
        signal.Set(strobe, rise, true);
        SetBits(signal, kDataChannel, kDataBits, timing.idleData, rise + 1);
        at = rise + timing.hold;
        SetBits(signal, kAddressChannel, kAddressBits, kCfIdleAddress, at);
    }
    return at + timing.gap;
}

const SignalGenerator& CfGenerator()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The defaults quoted in the option texts repeat those of CfTiming and have to
    // change with them.
    static const SignalGenerator generator{
        "cf",
        "r|w:ADDRESS:DATA,...",
        "CompactFlash True-IDE register accesses: address A0-A2, CS0#, CS1# on 0-4, data D0-D15 on 5-20, IORD# 21, "
        "IOWR# 22 (the plug-in wants --bus Addr=0,1,2,3,4 --bus Data=5,...,20 --bus IORD=21 --bus IOWR=22)",
        {{"cf-setup", "N", "samples from the address to the strobe's fall (4)"},
         {"cf-pulse", "N", "samples the strobe is low (8)"},
         {"cf-hold", "N", "samples from the strobe's rise to the address change (3)"},
         {"cf-gap", "N", "samples of idle address between accesses (6)"},
         {"cf-idle-data", "V", "the data bus between accesses (0)"}},
        MakeCf,
    };
    return generator;
}
