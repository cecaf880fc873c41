// DALI forward and backward frames on channel 0, idle between them.
#include "DaliGenerator.h"

#include <cmath>
#include <sstream>

#include "SignalGenerators.h"

namespace {
constexpr double kHalfBitSeconds = 1.0 / 2400;
constexpr double kMinHalfBitSamples = 4;  // the fewest samples a half bit the decoder tells its halves apart in
}  // namespace

std::vector<bool> DaliBits(unsigned value, int count)
{
    std::vector<bool> bits;
    // Counting down from the top bit keeps leading zeros: 0x5 with a count of 4 gives 0, 1, 0, 1.
    // Bits of the value above the count are dropped.
    for (int i = count - 1; i >= 0; --i)
        bits.push_back(((value >> i) & 1) != 0);
    return bits;
}

LONGLONG AddDaliFrame(CSignalBuilder& signal, int channel, const std::vector<bool>& bits, double rate, LONGLONG start)
{
    const double half = rate * kHalfBitSeconds;
    // Each edge is rounded from the frame's start, not from the edge before it, so rounding errors
    // do not add up over a long frame. At 1 MHz a half bit is 416.67 samples and the first edges
    // fall 417, 833 and 1250 samples in.
    auto at = [&](size_t halves) {
        return start + static_cast<LONGLONG>(std::llround(static_cast<double>(halves) * half));
    };
    std::vector<bool> cells{true};  // the start bit is a 1
    cells.insert(cells.end(), bits.begin(), bits.end());
    for (size_t i = 0; i < cells.size(); ++i) {
        signal.Set(channel, at(2 * i), !cells[i]);  // the first half is the bit inverted
        signal.Set(channel, at(2 * i + 1), cells[i]);
    }
    // A last bit of 0 leaves the line low, so it is raised here; after a 1 it is high already.
    signal.Set(channel, at(2 * cells.size()), true);  // idle
    return at(2 * cells.size());
}

namespace {

bool MakeDali(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    // A gap of 5 is the smallest whole number that meets the decoder's rule of more than 4 idle
    // half bits before a start bit.
    LONGLONG gap = 0, repeat = 0;
    if (!options.Integer("gap", 5, 1 << 20, 24, &gap, why) || !options.Integer("repeat", 1, 1 << 24, 1, &repeat, why))
        return false;
    std::vector<std::vector<bool>> frames;
    std::stringstream list(value);
    for (std::string text; std::getline(list, text, ',');) {
        LONGLONG number = 0;
        if (text.empty() || text.size() > 6 || !ParseInteger("0x" + text, 0, 0xFFFFFF, &number))
            return *why = "--dali: \"" + text + "\" is not a frame of 1 to 6 hexadecimal digits", false;
        // The number of digits sets the length, not the size of the number: 05 is 8 bits, 5 is 4.
        frames.push_back(DaliBits(static_cast<unsigned>(number), static_cast<int>(text.size() * 4)));
    }
    if (frames.empty()) return *why = "--dali wants frames: HEX,... (2 digits a backward frame, 4 or 6 forward)", false;
    // The bits are timed in seconds: their samples follow the rate the signal is made at.
    const double rate = options.SampleRate();
    if (rate * kHalfBitSeconds < kMinHalfBitSamples)
        return *why = "--dali wants a --rate of at least " + std::to_string(std::llround(kMinHalfBitSamples * 2400)) +
                      " Hz (a half bit of 1/2400 s in 4 samples or more)",
               false;
    const auto idle = static_cast<LONGLONG>(static_cast<double>(gap) * rate * kHalfBitSeconds);
    CSignalBuilder signal(1);
    signal.Set(0, 0, true);
    LONGLONG at = idle;
    // The idle added after the last frame stays in the capture, so the decoder can find that
    // frame's stop bits.
    for (LONGLONG r = 0; r < repeat; ++r)
        for (const std::vector<bool>& bits : frames)
            at = AddDaliFrame(signal, 0, bits, rate, at) + idle;
    out->capture = signal.Build(at);
    out->channels = 1;
    out->settings = {{"bus", "0"}};
    return true;
}

}  // namespace

const SignalGenerator& DaliGenerator()
{
    // The defaults quoted in these texts, 24 and 1, repeat those given to Integer() in MakeDali:
    // change them together.
    static const SignalGenerator generator{
        "dali",
        "HEX,...",
        "DALI frames on channel 0 (hexadecimal, 4 bits a digit: FE80 a forward frame, 5A an answer)",
        {{"gap", "N", "idle half bits before each frame (24)"}, {"repeat", "N", "send the frames N times (1)"}},
        MakeDali,
    };
    return generator;
}
