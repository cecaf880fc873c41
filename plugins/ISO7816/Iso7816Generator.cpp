// Smart-card traffic: CLK = channel 0 (a free-running clock), I/O = channel 1, RST = channel 2.
// Each reset cycle holds RST low for a while, releases it and sends its characters as the
// asynchronous half-duplex protocol frames them: start bit 0, eight data bits least significant
// first, an even parity bit and a high guard time of two etu. A byte written with "!" after it
// ("0x3B!") has its guard time pulled low for one etu, as a receiver signals a parity error.
#include "MarkedBytes.h"
#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

struct IsoTiming {
    LONGLONG clockSamples = 4;  // samples a CLK period
    LONGLONG clocksPerEtu = 372;
    LONGLONG EtuSamples() const { return clockSamples * clocksPerEtu; }
};

std::vector<bool> CharacterLevels(unsigned byte, bool guardLow)
{
    std::vector<bool> levels{false};
    int ones = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const bool one = (byte >> bit) & 1u;
        ones += one;
        levels.push_back(one);
    }
    levels.push_back(ones % 2 != 0);  // even parity over the data bits
    levels.push_back(!guardLow);
    levels.push_back(true);
    return levels;
}

bool MakeIso7816(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    IsoTiming timing;
    LONGLONG idleEtu = 0;
    if (!options.Integer("iso-clock", 2, 1 << 16, timing.clockSamples, &timing.clockSamples, why) ||
        !options.Integer("iso-etu", 1, 1 << 16, timing.clocksPerEtu, &timing.clocksPerEtu, why) ||
        !options.Integer("iso-idle", 0, 1 << 20, 4, &idleEtu, why))
        return false;
    if (timing.clockSamples % 2 != 0) return *why = "--iso-clock must be even", false;
    std::vector<std::vector<MarkedByte>> cycles;
    if (!ParseMarkedByteLists(value, "--iso7816", &cycles, why)) return false;
    const LONGLONG etu = timing.EtuSamples();
    CSignalBuilder signal(3);
    signal.Set(1, 0, true);  // I/O idles high
    signal.Set(2, 0, false);
    LONGLONG at = 0;
    for (const std::vector<MarkedByte>& characters : cycles) {
        signal.Set(2, at, false);
        at += 2 * etu;
        signal.Set(2, at, true);  // the card leaves reset
        at += 2 * etu;
        for (const MarkedByte& c : characters)
            at = AddLineBits(signal, 1, CharacterLevels(c.byte, c.marked), etu, at);
        at += idleEtu * etu;
    }
    at += 2 * etu;
    for (LONGLONG clock = 0; clock < at; clock += timing.clockSamples) {
        signal.Set(0, clock, true);
        signal.Set(0, clock + timing.clockSamples / 2, false);
    }
    out->capture = signal.Build(at);
    out->channels = 3;
    out->settings = {{"clkBus", "0"},
                     {"ioBus", "1"},
                     {"rstBus", "2"},
                     {"framePosition", "2"},
                     {"packetPosition", "2"},
                     {"timingMode", "etu"},
                     {"etu", std::to_string(timing.clocksPerEtu)}};
    return true;
}

}  // namespace

const SignalGenerator& Iso7816Generator()
{
    static const SignalGenerator generator{
        "iso7816",
        "B,B!,...;B,...",
        "smart-card characters, one list a reset cycle: CLK = channel 0, I/O = channel 1, RST = channel 2; a "
        "character is a byte, hexadecimal with its 0x (0x3B,0x00;0x3B), \"!\" after it pulls its guard time low",
        {{"iso-clock", "N", "samples a CLK period, even (4)"},
         {"iso-etu", "N", "CLK cycles an etu (372)"},
         {"iso-idle", "N", "idle etu after each reset cycle's characters (4)"}},
        MakeIso7816,
    };
    return generator;
}
