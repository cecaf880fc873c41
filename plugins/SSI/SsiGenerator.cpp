// SSI frames for plugrun: the values' bits on DX (channel 2) and inverted on DR (channel 3), each
// frame announced by an FS pulse on channel 1, clocked on channel 0; the plug-in's dialog is told
// those buses and the frame length.
#include "SsiGenerator.h"

#include "SignalGenerators.h"
#include "SignalSynth.h"
#include "plugins/SSI/SsiIds.h"

std::unique_ptr<CEdgeCapture> SsiFrames(const std::vector<unsigned>& values, int bits, const SsiTiming& timing)
{
    constexpr int kClk = 0, kFs = 1, kDx = 2, kDr = 3;
    CSignalBuilder signal(4);
    LONGLONG at = timing.lead;
    for (unsigned value : values) {
        signal.Set(kFs, at, true);
        const LONGLONG start = at + timing.pulse;
        signal.Set(kFs, start, false);
        for (int k = 0; k < bits; ++k) {
            const bool one = (value >> (bits - 1 - k)) & 1u;
            const LONGLONG slot = start + 2 * timing.half * k;
            signal.Set(kDx, slot, one);
            signal.Set(kDr, slot, !one);
            signal.Set(kClk, slot + timing.half, true);
            signal.Set(kClk, slot + 2 * timing.half, false);
        }
        at = start + 2 * timing.half * bits + timing.gap;
    }
    return signal.Build(at + timing.lead);
}

namespace {

bool MakeSsi(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    LONGLONG bits = 0;
    SsiTiming timing;
    if (!options.Integer("ssi-bits", 1, 32, 8, &bits, why) ||
        !options.Integer("ssi-half", 1, 1 << 20, timing.half, &timing.half, why) ||
        !options.Integer("ssi-pulse", 1, 1 << 20, timing.pulse, &timing.pulse, why))
        return false;
    std::vector<LONGLONG> numbers;
    std::string bad;
    const LONGLONG largest = (LONGLONG{1} << bits) - 1;
    if (value.empty() || !ParseIntegers(value, 0, largest, &numbers, &bad))
        return *why = "--ssi: \"" + bad + "\" is not a value of " + std::to_string(bits) + " bits", false;
    out->capture = SsiFrames(std::vector<unsigned>(numbers.begin(), numbers.end()), static_cast<int>(bits), timing);
    out->channels = 4;
    // The dialog's bus lists hold the capture's buses in order (one a channel): CLK, FS, DX, DR.
    using namespace ssi_ids;
    out->controls = {
        {kClock, "#0"}, {kSync, "#1"}, {kDxBus, "#2"}, {kDrBus, "#3"}, {kFrameLength, std::to_string(bits)}};
    return true;
}

}  // namespace

const SignalGenerator& SsiGenerator()
{
    static const SignalGenerator generator{
        "ssi",
        "VALUE,...",
        "SSI frames: CLK = channel 0, FS = 1, DX = 2, DR = 3 (DX inverted); the plug-in is set to these buses",
        {{"ssi-bits", "N", "bits a frame, 1..32 (8)"},
         {"ssi-half", "N", "samples a clock half period (4)"},
         {"ssi-pulse", "N", "samples of the FS pulse before each frame (8)"}},
        MakeSsi,
    };
    return generator;
}
