// 8N1 frames on channel 0 (idle high, start bit, eight data bits LSB first, stop bit).
#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// Each character's byte is sent as it stands, with no ending added. The capture stops at the end
// of the last stop bit: "A" at 16 samples a bit makes 176 samples, the leading idle bit included.
bool MakeUart(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bitSamples = 0;
    if (!options.Integer("bit-samples", 1, 1 << 20, 16, &bitSamples, why)) return false;
    if (value.empty()) return *why = "--uart wants the text to send", false;
    CSignalBuilder signal(1);
    const LONGLONG end =
        AddUartFrames(signal, 0, std::vector<unsigned char>(value.begin(), value.end()), bitSamples, 0);
    out->capture = signal.Build(end);
    out->channels = 1;
    return true;
}

}  // namespace

const SignalGenerator& UartGenerator()
{
    // A local static, so the reference returned stays valid for the table that keeps its address.
    static const SignalGenerator generator{
        "uart",   "TEXT", "the text's bytes as 8N1 frames on channel 0", {{"bit-samples", "N", "samples a bit (16)"}},
        MakeUart,
    };
    return generator;
}
