// A/D converter output on a parallel bus of channels 0 to bits - 1 (channel 0 the least
// significant bit): each value held for a run of samples, the list given or a sine wave.
#include <cmath>
#include <sstream>

#include "SignalGenerators.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Upper limit for N in sine:N; every run becomes an entry in the list of values.
constexpr LONGLONG kMaxSineRuns = LONGLONG{1} << 30;

// Fills values from a list of codes or from a sine. The sine is shifted and scaled to 0 to
// largest: with 8 bits, run 0 gives 127.5, rounded to 128, run 25 gives 255 and run 75 gives 0.
bool ParseValues(const std::string& value, int bits, std::vector<LONGLONG>* values, std::string* why)
{
    // The shift is done in 64 bits because bits may be 32, giving 4294967295.
    const LONGLONG largest = (LONGLONG{1} << bits) - 1;
    if (value.rfind("sine:", 0) == 0) {
        LONGLONG runs = 0;
        if (!ParseInteger(value.substr(5), 1, kMaxSineRuns, &runs))
            return *why = "--adc sine:N wants a number of runs", false;
        // About 100 runs a period, the full range of the converter.
        for (LONGLONG i = 0; i < runs; ++i)
            values->push_back(std::llround((std::sin(2 * kPi * static_cast<double>(i) / 100.0) + 1) / 2 * largest));
        return true;
    }
    std::string bad;
    if (!ParseIntegers(value, 0, largest, values, &bad))
        return *why = "--adc: \"" + bad + "\" is not a " + std::to_string(bits) + "-bit code", false;
    return true;
}

bool MakeAdc(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why)
{
    // These are the defaults, kept when the option is not given: 8 channels and 10 samples a code.
    LONGLONG bits = 8, run = 10;
    if (!options.Integer("adc-bits", 2, 32, bits, &bits, why) ||
        !options.Integer("adc-run", 1, 1 << 24, run, &run, why))
        return false;
    std::vector<LONGLONG> values;
    if (!ParseValues(value, static_cast<int>(bits), &values, why)) return false;
    CSignalBuilder signal(static_cast<int>(bits));
    LONGLONG at = 0;
    for (LONGLONG code : values) {
        // Every channel is set at the start of each code, whether or not its level changes.
        for (int bit = 0; bit < bits; ++bit)
            signal.Set(bit, at, ((code >> bit) & 1) != 0);
        at += run;
    }
    // By now at is the number of codes times the run, so the last code is held for its full length
    // too: three codes of 10 samples make 30.
    out->capture = signal.Build(at);
    out->channels = static_cast<int>(bits);
    return true;
}

}  // namespace

const SignalGenerator& AdcGenerator()
{
    // Static, so the returned reference stays valid after the call.
    static const SignalGenerator generator{
        "adc",
        "CODE,...|sine:N",
        "A/D converter codes on a parallel bus of channels 0 to bits - 1 (channel 0 the least significant), each "
        "held for a run; name the bus with --bus",
        {{"adc-bits", "N", "channels of the bus (8)"}, {"adc-run", "N", "samples each code is held (10)"}},
        MakeAdc,
    };
    return generator;
}
