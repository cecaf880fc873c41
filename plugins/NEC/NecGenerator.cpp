// NEC infrared frames on channel 0, as a receiver puts them out (idle high, a burst of carrier is
// a low mark) or, with --nec-carrier, as the transmitter's LED is driven (idle low, a mark is a
// 38 kHz carrier burst). A frame is the 9 ms leader mark and 4.5 ms space, the address, its
// inverse, the command and its inverse (each least significant bit first: a 562.5 us mark, then a
// 562.5 us space for 0 or 1687.5 us for 1) and a closing mark; frames start 108 ms apart, and each
// may be followed by repeat codes (9 ms mark, 2.25 ms space, closing mark) 108 ms apart. The NEC
// plug-in is given the usual pulse-type table: "0", "1", "LEADER", "REPEAT".
#include <cmath>

#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

constexpr double kLeaderMarkUs = 9000, kLeaderSpaceUs = 4500, kRepeatSpaceUs = 2250, kBitMarkUs = 562.5,
                 kZeroSpaceUs = 562.5, kOneSpaceUs = 1687.5, kFramePeriodUs = 108000, kCarrierHz = 38000;

// Windows around the times above; the logic-1 stretch is the space of a demodulated signal (its
// high level) and the mark of a carrier signal (its carrier cycles).
const char* const kReceiverTable =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?><NEC>"
    "<ITEM NAME=\"0\" LMIN=\"400us\" LMAX=\"700us\" RMIN=\"400us\" RMAX=\"700us\" COLOR=\"0;255;0\"/>"
    "<ITEM NAME=\"1\" LMIN=\"1500us\" LMAX=\"1900us\" RMIN=\"400us\" RMAX=\"700us\" COLOR=\"255;255;0\"/>"
    "<ITEM NAME=\"LEADER\" LMIN=\"4ms\" LMAX=\"5ms\" RMIN=\"8ms\" RMAX=\"10ms\" COLOR=\"255;0;0\"/>"
    "<ITEM NAME=\"REPEAT\" LMIN=\"2ms\" LMAX=\"2.5ms\" RMIN=\"8ms\" RMAX=\"10ms\" COLOR=\"0;255;255\"/></NEC>";
const char* const kCarrierTable =
    "<?xml version=\"1.0\" encoding=\"GB2312\" ?><NEC>"
    "<ITEM NAME=\"0\" LMIN=\"400us\" LMAX=\"700us\" RMIN=\"400us\" RMAX=\"700us\" COLOR=\"0;255;0\"/>"
    "<ITEM NAME=\"1\" LMIN=\"400us\" LMAX=\"700us\" RMIN=\"1500us\" RMAX=\"1900us\" COLOR=\"255;255;0\"/>"
    "<ITEM NAME=\"LEADER\" LMIN=\"8ms\" LMAX=\"10ms\" RMIN=\"4ms\" RMAX=\"5ms\" COLOR=\"255;0;0\"/>"
    "<ITEM NAME=\"REPEAT\" LMIN=\"8ms\" LMAX=\"10ms\" RMIN=\"2ms\" RMAX=\"2.5ms\" COLOR=\"0;255;255\"/></NEC>";

struct NecLine {
    CSignalBuilder& signal;
    double samplesPerUs;
    bool carrier;
    LONGLONG Samples(double us) const { return std::llround(us * samplesPerUs); }
    // A mark from `at` of `us`: low at the receiver, carrier cycles (a third high) at the LED.
    LONGLONG Mark(LONGLONG at, double us) const
    {
        const LONGLONG end = at + Samples(us);
        if (!carrier) {
            signal.Set(0, at, false);
            signal.Set(0, end, true);
            return end;
        }
        const double period = 1e6 / kCarrierHz * samplesPerUs;
        for (int k = 0;; ++k) {
            const LONGLONG rise = at + std::llround(k * period);
            if (rise + std::llround(period) > end) break;
            signal.Set(0, rise, true);
            signal.Set(0, rise + std::llround(period / 3), false);
        }
        return end;
    }
};

bool MakeNec(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG repeats = 0;
    double perUs = 1;
    if (!options.SamplesPerMicrosecond("nec-us", &perUs, why) ||
        !options.Integer("nec-repeat", 0, 100, 0, &repeats, why))
        return false;
    std::vector<std::pair<unsigned, unsigned>> frames;
    for (size_t from = 0; from <= value.size();) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::string frame = value.substr(from, comma - from);
        const size_t colon = frame.find(':');
        LONGLONG address = 0, command = 0;
        if (colon == std::string::npos || !ParseInteger(frame.substr(0, colon), 0, 255, &address) ||
            !ParseInteger(frame.substr(colon + 1), 0, 255, &command))
            return *why = "--nec: \"" + frame + "\" is not ADDRESS:COMMAND (each 0..255)", false;
        frames.emplace_back(static_cast<unsigned>(address), static_cast<unsigned>(command));
        from = comma + 1;
    }
    const bool carrier = options.Has("nec-carrier");
    CSignalBuilder signal(1);
    const NecLine line{signal, perUs, carrier};
    signal.Set(0, 0, !carrier);
    LONGLONG start = line.Samples(10000);
    for (const auto& [address, command] : frames) {
        LONGLONG at = line.Mark(start, kLeaderMarkUs) + line.Samples(kLeaderSpaceUs);
        const unsigned bytes[] = {address, ~address & 0xFFu, command, ~command & 0xFFu};
        for (unsigned byte : bytes)
            for (int bit = 0; bit < 8; ++bit)
                at = line.Mark(at, kBitMarkUs) + line.Samples((byte >> bit) & 1u ? kOneSpaceUs : kZeroSpaceUs);
        line.Mark(at, kBitMarkUs);
        for (LONGLONG r = 0; r < repeats; ++r) {
            start += line.Samples(kFramePeriodUs);
            line.Mark(line.Mark(start, kLeaderMarkUs) + line.Samples(kRepeatSpaceUs), kBitMarkUs);
        }
        start += line.Samples(kFramePeriodUs);
    }
    out->capture = signal.Build(start);
    out->channels = 1;
    out->settings = {{"SampleRate", std::to_string(std::llround(options.SampleRate()))},
                     {"TypeTableText", carrier ? kCarrierTable : kReceiverTable}};
    // The LED idles low: pairs that begin high start at the first burst.
    if (carrier)
        out->settings.insert(out->settings.end(), {{"Carrier1Text", "38k"}, {"TransmissionType", "high-first"}});
    return true;
}

}  // namespace

const SignalGenerator& NecGenerator()
{
    static const SignalGenerator generator{
        "nec",
        "ADDRESS:COMMAND,...",
        "NEC infrared frames on channel 0 (receiver output: idle high, marks low)",
        {{"nec-us", "N", "samples a microsecond, which --rate gives (N for --rate N000000)"},
         {"nec-repeat", "N", "repeat codes after each frame (0)"},
         {"nec-carrier", nullptr, "the LED drive instead: idle low, marks as 38 kHz carrier bursts"}},
        MakeNec,
    };
    return generator;
}
