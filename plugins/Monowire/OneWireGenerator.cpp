// 1-Wire transactions on channel 0: each a reset with its presence pulse and the bytes that follow
// (ROM command, function command, data), least significant bit first; the signal ends with a reset
// that nothing answers. The plug-in is told the same speed and 8-bit data. The last transaction
// can go on with the read slots of a conversion poll (0 while the device converts, then 1), with
// a low spike on the line before each of them.
#include <cmath>
#include <sstream>

#include "SignalGenerators.h"
#include "plugins/shared/OneWireSignal.h"

OneWireTiming OneWireStandardTiming() { return {480, 30, 120, 400, 60, 10, 6, 64, 200}; }
OneWireTiming OneWireOverdriveTiming() { return {60, 3, 12, 40, 8, 2, 1.5, 4.5, 30}; }

LONGLONG COneWireSignal::Samples(double us) const { return std::llround(us * m_perUs); }

void COneWireSignal::Hold(double us) { m_position += Samples(us); }

void COneWireSignal::Pulse(double lowUs, double highUs)
{
    m_signal.Set(m_channel, m_position, false);
    m_position += Samples(lowUs);
    m_signal.Set(m_channel, m_position, true);
    m_position += Samples(highUs);
}

void COneWireSignal::Reset(bool presence)
{
    if (m_position == 0) {
        m_signal.Set(m_channel, 0, true);
        Hold(m_timing.idle);
    }
    if (!presence) {
        Pulse(m_timing.resetLow, m_timing.idle);
        return;
    }
    Pulse(m_timing.resetLow, m_timing.resetHigh);
    Pulse(m_timing.presenceLow, m_timing.presenceHigh);
}

void COneWireSignal::Bit(bool one, double spikeUs)
{
    const double low = one ? m_timing.oneLow : m_timing.zeroLow;
    const double high = one ? m_timing.oneHigh : m_timing.zeroHigh;
    if (spikeUs <= 0) return Pulse(low, high);
    Pulse(low, high / 2);
    Pulse(spikeUs, high / 2 - spikeUs);
}

void COneWireSignal::Bytes(const std::vector<unsigned>& bytes)
{
    for (unsigned byte : bytes)
        for (int i = 0; i < 8; ++i)
            Bit(((byte >> i) & 1u) != 0);
}

void COneWireSignal::Close() { Reset(false); }

namespace {

// "0xCC,0x44;0x33": transactions separated by ';', each a list of bytes.
bool ParseTransactions(const std::string& text, std::vector<std::vector<unsigned>>* out, std::string* why)
{
    std::stringstream transactions(text);
    for (std::string transaction; std::getline(transactions, transaction, ';');) {
        std::vector<LONGLONG> bytes;
        std::string bad;
        if (!transaction.empty() && !ParseIntegers(transaction, 0, 255, &bytes, &bad))
            return *why = "--onewire: \"" + bad + "\" is not a byte", false;
        out->emplace_back(bytes.begin(), bytes.end());
    }
    if (out->empty()) return *why = "--onewire wants transactions: BYTE,...;BYTE,...", false;
    return true;
}

bool MakeOneWire(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG pollBytes = 0, spikeNs = 0;
    double perUs = 0;
    if (!options.SamplesPerMicrosecond("ow-us", &perUs, why) ||
        !options.Integer("ow-poll", 0, 64, 0, &pollBytes, why) ||
        !options.Integer("ow-spike", 0, 5000, 0, &spikeNs, why))
        return false;
    std::vector<std::vector<unsigned>> transactions;
    if (!ParseTransactions(value, &transactions, why)) return false;
    const bool overdrive = options.Has("ow-overdrive");
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, overdrive ? OneWireOverdriveTiming() : OneWireStandardTiming(), perUs);
    for (size_t t = 0; t < transactions.size(); ++t) {
        line.Reset();
        if (t + 1 < transactions.size() || pollBytes == 0) {
            line.Bytes(transactions[t]);
        } else {
            // The poll's read slots: the conversion ends five slots before the last.
            std::vector<bool> bits;
            for (unsigned byte : transactions[t])
                for (int i = 0; i < 8; ++i)
                    bits.push_back(((byte >> i) & 1u) != 0);
            const size_t firstPoll = bits.size();
            const size_t pollBits = static_cast<size_t>(pollBytes) * 8;
            for (size_t i = 0; i < pollBits; ++i)
                bits.push_back(i + 5 >= pollBits);
            for (size_t i = 0; i < bits.size(); ++i) {
                const bool beforeAPoll = i + 1 >= firstPoll && i + 1 < bits.size();
                line.Bit(bits[i], beforeAPoll ? static_cast<double>(spikeNs) / 1000 : 0);
            }
        }
        line.Idle();
    }
    line.Close();
    out->capture = signal.Build(line.Position());
    out->channels = 1;
    out->settings = {{"speed", overdrive ? "1" : "0"}, {"dataWidth", "8"}};
    return true;
}

}  // namespace

const SignalGenerator& OneWireGenerator()
{
    static const SignalGenerator generator{
        "onewire",
        "BYTE,...;BYTE,...",
        "1-Wire transactions on channel 0: reset, presence and the bytes, least significant bit first",
        {{"ow-us", "N", "samples a microsecond, which --rate gives (N for --rate N000000)"},
         {"ow-overdrive", nullptr, "overdrive timing (standard)"},
         {"ow-poll", "N", "N bytes of conversion poll read slots after the last transaction (0)"},
         {"ow-spike", "NS", "a low spike of NS nanoseconds before each poll slot (none)"}},
        MakeOneWire,
    };
    return generator;
}
