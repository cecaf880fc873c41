// Channel 0 toggling at given positions, for decoders of pulses and levels.
#include "SignalGenerators.h"
#include "SignalSynth.h"

namespace {

// A refused value sets why and leaves out untouched.
bool MakeEdges(const std::string& value, const GeneratorArguments&, GeneratedSignal* out, std::string* why)
{
    std::vector<LONGLONG> positions;
    std::string bad;
    if (!ParseIntegers(value, 0, LONGLONG{1} << 40, &positions, &bad))
        return *why = "--edges: \"" + bad + "\" is not a sample position", false;
    // Equal neighbours are refused as well, since CSignalBuilder::Set cancels two changes at one
    // position.
    for (size_t i = 1; i < positions.size(); ++i)
        if (positions[i] <= positions[i - 1]) return *why = "--edges wants ascending positions", false;
    CSignalBuilder signal(1);
    AddEdges(signal, 0, positions);
    // Build keeps only toggles below its end, so the end lies one past the last: 3,10 gives 11
    // samples, the toggle at 10 included.
    out->capture = signal.Build(positions.back() + 1);
    out->channels = 1;
    return true;
}

}  // namespace

const SignalGenerator& EdgesGenerator()
{
    static const SignalGenerator generator{
        "edges", "P1,P2,...", "channel 0 toggles at each position (low before the first)", {}, MakeEdges,
    };
    return generator;
}
