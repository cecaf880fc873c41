// SDQ transactions on channel 0: SDQ codes its bits like 1-Wire (a reset answered by a presence,
// then slots with a short low for 1 and a long low for 0), so each transaction is a reset and
// its bytes, least significant bit first; "P" in place of a byte is a program pulse (a short low
// and a long high). The signal ends with a reset that nothing answers.
#include <sstream>

#include "SignalGenerators.h"
#include "plugins/shared/OneWireSignal.h"

namespace {

constexpr double kProgramPulseLowUs = 5;
constexpr double kProgramPulseHighUs = 320;

bool MakeSdq(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    double perUs = 0;
    if (!options.SamplesPerMicrosecond("sdq-us", &perUs, why)) return false;
    CSignalBuilder signal(1);
    COneWireSignal line(signal, 0, OneWireStandardTiming(), perUs);
    std::stringstream transactions(value);
    int count = 0;
    for (std::string transaction; std::getline(transactions, transaction, ';'); ++count) {
        line.Reset();
        std::stringstream tokens(transaction);
        for (std::string token; std::getline(tokens, token, ',');) {
            LONGLONG byte = 0;
            if (token == "P") {
                line.Pulse(kProgramPulseLowUs, kProgramPulseHighUs);
            } else if (ParseInteger(token, 0, 255, &byte)) {
                line.Bytes({static_cast<unsigned>(byte)});
            } else {
                return *why = "--sdq: \"" + token + "\" is neither a byte nor P", false;
            }
        }
        line.Idle();
    }
    if (count == 0) return *why = "--sdq wants transactions: BYTE|P,...;...", false;
    line.Close();
    out->capture = signal.Build(line.Position());
    out->channels = 1;
    return true;
}

}  // namespace

const SignalGenerator& SdqGenerator()
{
    static const SignalGenerator generator{
        "sdq",
        "BYTE|P,...;...",
        "SDQ transactions on channel 0: reset, presence, bytes least significant bit first, P a program pulse",
        {{"sdq-us", "N", "samples a microsecond, which --rate gives (N for --rate N000000)"}},
        MakeSdq,
    };
    return generator;
}
