// HDQ frames on channel 0: "R:ADDRESS:DATA" reads (the device answers), "W:ADDRESS:DATA" writes,
// separated by commas; the signal ends with a short low so the last bit ends on a falling edge.
#include <cmath>
#include <sstream>

#include "HdqSignal.h"
#include "SignalGenerators.h"

// Raises the line at sample 0 and keeps it high for 1000 us, so the first break starts with a real
// falling edge after idle.
CHdqSignal::CHdqSignal(CSignalBuilder& signal, int channel, double samplesPerUs)
    : m_signal(signal),
      m_channel(channel),
      m_perUs(samplesPerUs)
{
    m_signal.Set(m_channel, 0, true);
    Hold(1000);
}

LONGLONG CHdqSignal::Samples(double us) const { return std::llround(us * m_perUs); }

void CHdqSignal::Hold(double us) { m_position += Samples(us); }

// Both edges are placed from the same start, and the position then moves by the whole cycle, so
// lowUs must stay below cycleUs or the next fall would not come after this rise. At 2 samples a
// microsecond, Pulse(10, 50) falls at p, rises at p + 20 and leaves the position at p + 100.
void CHdqSignal::Pulse(double lowUs, double cycleUs)
{
    m_signal.Set(m_channel, m_position, false);
    m_signal.Set(m_channel, m_position + Samples(lowUs), true);
    m_position += Samples(cycleUs);
}

void CHdqSignal::Frame(bool write, int address, int data, const HdqTiming& t)
{
    Pulse(t.breakLow, t.breakLow + t.recovery);
    // Address 5 goes out as 1, 0, 1, 0, 0, 0, 0.
    for (int i = 0; i < 7; ++i) {
        const bool one = ((address >> i) & 1) != 0;
        // A positive firstAddressLow replaces the first bit's low time whatever that bit's value
        // is, which imitates a start cut short.
        const double low = i == 0 && t.firstAddressLow > 0 ? t.firstAddressLow : one ? t.hostOneLow : t.hostZeroLow;
        Pulse(low, t.hostCycle);
    }
    // A write is sent as a 1 bit. The cycle has its own length because the decoder measures from
    // this fall to the first data fall and holds a read to the response window.
    Pulse(write ? t.hostOneLow : t.hostZeroLow, t.directionCycle);
    for (int i = 0; i < 8; ++i) {
        const bool one = ((data >> i) & 1) != 0;
        if (write)
            Pulse(one ? t.hostOneLow : t.hostZeroLow, t.hostCycle);
        else
            Pulse(one ? t.deviceOneLow : t.deviceZeroLow, t.deviceCycle);
    }
    Hold(t.idle);
}

void CHdqSignal::Close() { Pulse(10, 50); }

namespace {

bool MakeHdq(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    double perUs = 0;
    if (!options.SamplesPerMicrosecond("hdq-us", &perUs, why)) return false;
    CSignalBuilder signal(1);
    CHdqSignal line(signal, 0, perUs);
    std::stringstream frames(value);
    int count = 0;
    for (std::string frame; std::getline(frames, frame, ','); ++count) {
        LONGLONG address = 0, data = 0;
        // The search starts behind "R:", so it finds the colon between address and data. The
        // shortest frame that passes is five characters, such as "R:5:9".
        const size_t second = frame.find(':', 2);
        if (frame.size() < 5 || (frame[0] != 'R' && frame[0] != 'W') || frame[1] != ':' ||
            second == std::string::npos || !ParseInteger(frame.substr(2, second - 2), 0, 127, &address) ||
            !ParseInteger(frame.substr(second + 1), 0, 255, &data))
            return *why = "--hdq: \"" + frame + "\" is not R:ADDRESS:DATA or W:ADDRESS:DATA", false;
        line.Frame(frame[0] == 'W', static_cast<int>(address), static_cast<int>(data));
    }
    // An empty value gives no frame at all and ends here. A trailing comma adds no frame, while an
    // empty frame between two commas is refused above.
    if (count == 0) return *why = "--hdq wants frames: R:ADDRESS:DATA,W:ADDRESS:DATA,...", false;
    line.Close();
    out->capture = signal.Build(line.Position());
    out->channels = 1;
    return true;
}

}  // namespace

const SignalGenerator& HdqGenerator()
{
    static const SignalGenerator generator{
        "hdq",
        "R:ADDRESS:DATA,W:ADDRESS:DATA,...",
        "HDQ frames on channel 0: break, 7 address bits, R/W, 8 data bits, least significant bit first",
        {{"hdq-us", "N", "samples a microsecond, which --rate gives (N for --rate N000000)"}},
        MakeHdq,
    };
    return generator;
}
