// JTAG scans on TCK 0, TMS 1, TDI 2, TDO 3 after a TMS reset, as the JTAG plug-in's defaults read
// them; the plug-in is told the word length.
#include "JtagGenerator.h"

#include <sstream>

#include "SignalGenerators.h"

// With half 4 and start 0, cycle k falls at 8k and rises at 8k + 4. TMS, TDI and TDO change
// together with the fall, so they are steady for half a period on both sides of the sampling edge;
// half must be above 0 for that. N cycles end at start + (2N + 1) * half, the last half being the
// low level after the final fall.
LONGLONG AddJtagCycles(CSignalBuilder& signal, const std::vector<JtagCycle>& cycles, LONGLONG half, LONGLONG start)
{
    LONGLONG at = start;
    for (const JtagCycle& cycle : cycles) {
        signal.Set(0, at, false);
        signal.Set(1, at, cycle.tms);
        signal.Set(2, at, cycle.tdi);
        signal.Set(3, at, cycle.tdo);
        signal.Set(0, at + half, true);
        at += 2 * half;
    }
    signal.Set(0, at, false);
    return at + half;
}

std::vector<JtagCycle> JtagResetCycles()
{
    // Five rising edges with TMS high reach Test-Logic-Reset from any TAP state; the sixth stays
    // there.
    std::vector<JtagCycle> cycles(6, JtagCycle{true});
    cycles.push_back({false});
    return cycles;
}

// Needs at least one TDI bit, since the last bit's cycle is what leaves Shift; without it the
// closing cycles would end in Pause. A DR scan of n bits takes n + 6 cycles, an IR scan n + 7.
std::vector<JtagCycle> JtagScanCycles(bool instruction, const std::vector<bool>& tdi, const std::vector<bool>& tdo)
{
    std::vector<JtagCycle> cycles{{true}};      // Select-DR-Scan
    if (instruction) cycles.push_back({true});  // Select-IR-Scan
    cycles.push_back({false});                  // Capture
    cycles.push_back({false});                  // Shift
    // The edge that shifts the last bit also has TMS high and so enters Exit1. TDO bits missing at
    // the end read as low, and those beyond TDI's length are dropped.
    for (size_t k = 0; k < tdi.size(); ++k)
        cycles.push_back({k + 1 == tdi.size(), tdi[k], k < tdo.size() && tdo[k]});
    cycles.push_back({true});   // Update
    cycles.push_back({false});  // Run-Test/Idle
    cycles.push_back({false});
    return cycles;
}

namespace {

std::vector<bool> ValueBits(unsigned long long value, int count)
{
    std::vector<bool> bits;
    // The test on k comes first because shifting a 64-bit value by 64 or more is undefined. Value
    // 5 in 4 bits gives 1, 0, 1, 0.
    for (int k = 0; k < count; ++k)
        bits.push_back(k < 64 && ((value >> k) & 1) != 0);
    return bits;
}

// "ir|dr:BITS:TDI[:TDO]": one scan, its values shifted least significant bit first.
bool ParseScan(const std::string& item, std::vector<JtagCycle>* cycles, std::string* why)
{
    std::vector<std::string> parts;
    std::stringstream in(item);
    for (std::string part; std::getline(in, part, ':');)
        parts.push_back(part);
    LONGLONG bits = 0, tdi = 0, tdo = 0;
    const bool shape = (parts.size() == 3 || parts.size() == 4) && (parts[0] == "ir" || parts[0] == "dr");
    // The shape is tested first, so parts[1] and parts[2] exist when they are parsed. Without a
    // fourth part tdo stays 0 and TDO is low throughout the scan.
    if (!shape || !ParseInteger(parts[1], 1, 64, &bits) || !ParseInteger(parts[2], 0, LLONG_MAX, &tdi) ||
        (parts.size() == 4 && !ParseInteger(parts[3], 0, LLONG_MAX, &tdo))) {
        *why = "--jtag: \"" + item + "\" is not ir|dr:BITS:TDI[:TDO] (1..64 bits)";
        return false;
    }
    const std::vector<JtagCycle> scan =
        JtagScanCycles(parts[0] == "ir", ValueBits(static_cast<unsigned long long>(tdi), static_cast<int>(bits)),
                       ValueBits(static_cast<unsigned long long>(tdo), static_cast<int>(bits)));
    // Appended after the checks, so a rejected item adds no cycles. Scans can be joined directly
    // because each starts from and returns to Run-Test/Idle.
    cycles->insert(cycles->end(), scan.begin(), scan.end());
    return true;
}

bool MakeJtag(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG half = 0, wordBits = 0;
    if (!options.Integer("tck-half", 1, 1 << 20, 4, &half, why) ||
        !options.Integer("word-bits", 1, 32, 32, &wordBits, why))
        return false;
    std::vector<JtagCycle> cycles = JtagResetCycles();
    std::stringstream in(value);
    for (std::string item; std::getline(in, item, ',');)
        if (!ParseScan(item, &cycles, why)) return false;
    // getline yields no item for an empty text or after a trailing comma, so the loop cannot
    // notice either.
    if (value.empty() || value.back() == ',') return *why = "--jtag wants scans: ir|dr:BITS:TDI[:TDO],...", false;
    CSignalBuilder signal(4);
    const LONGLONG end = AddJtagCycles(signal, cycles, half, 0);
    // Adds one clock period after the last low half. With half 4, "dr:8:77" makes 7 + 14 cycles,
    // so end is 172 and Build gets 180.
    out->capture = signal.Build(end + 2 * half);
    out->channels = 4;
    // The key is the plug-in's own field name, so its words are cut at the length asked for here.
    out->settings = {{"dataLength", std::to_string(wordBits)}};
    return true;
}

}  // namespace

const SignalGenerator& JtagGenerator()
{
    static const SignalGenerator generator{
        "jtag",
        "ir|dr:BITS:TDI[:TDO],...",
        "a TMS reset, then IR and DR scans on TCK 0, TMS 1, TDI 2, TDO 3",
        {{"tck-half", "N", "samples a TCK half period (4)"}, {"word-bits", "N", "the plug-in's word length (32)"}},
        MakeJtag,
    };
    return generator;
}
