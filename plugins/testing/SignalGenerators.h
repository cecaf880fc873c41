#pragma once
// Signal generators by protocol, for plugrun and the golden files: a protocol's generator lives in
// the folder of the plug-in that decodes it (one file per protocol, the file's name also naming its
// function, listed by vyn_add_signal_generator() in SignalGenerators.cmake), with its options, the
// capture it makes and the plug-in settings those options imply, so a decoder is run on its own
// protocol's signal without flags in the runner.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EdgeCapture.h"

struct GeneratorOption {
    const char* name;      // on the command line after "--": "bits"
    const char* argument;  // what it takes ("N"); null for a flag
    const char* help;
};

// The sample rate of a generated signal unless the runner is given another (plugrun's --rate).
inline constexpr double kGeneratedSampleRate = 1e6;

// The generator's options as given (name to text, "" for a flag), and the sample rate the signal
// is made at.
class GeneratorArguments {
public:
    void Set(const std::string& name, const std::string& value) { m_values[name] = value; }
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    // The option's whole number within min..max (decimal or 0x hexadecimal), `fallback` when it
    // is not given; false with the reason when its text is not such a number.
    bool Integer(const std::string& name, LONGLONG min, LONGLONG max, LONGLONG fallback, LONGLONG* value,
                 std::string* why) const;

    void SetSampleRate(double rate) { m_sampleRate = rate; }
    double SampleRate() const { return m_sampleRate; }
    // The text of a plug-in's whole-number rate setting for bits `bitSamples` samples long at the
    // sample rate, in bits a second divided by `unit` (1000 for kbit/s), which option `option`
    // gave: false with the reason where no whole number of that unit is within `tolerance` of the
    // bits written (a decoder drifts off them within a frame), or it is 0. A decoder that steps a
    // bit time on from each bit without following the edges takes only the exact rate (0).
    static constexpr double kBitRateTolerance = 0.01;
    bool BitRateSetting(const std::string& option, LONGLONG bitSamples, int unit, std::string* text, std::string* why,
                        double tolerance = kBitRateTolerance) const;
    // Samples a microsecond of a signal timed in microseconds: the sample rate's (1 to 1000), which
    // option `option` may also name (N for a rate of N MHz); false with the reason where the option
    // names another rate than the one given, or the rate lies outside 1 to 1000 MHz.
    bool SamplesPerMicrosecond(const std::string& option, double* perUs, std::string* why) const;

private:
    std::map<std::string, std::string> m_values;
    double m_sampleRate = kGeneratedSampleRate;
};

// What a generator made, and what its options say about how the signal is to be decoded.
struct GeneratedSignal {
    std::unique_ptr<CEdgeCapture> capture;
    int channels = 0;
    // Settings fields by name with their values, applied before the command line's own (those
    // the plug-in does not have are passed over).
    std::vector<std::pair<std::string, std::string>> settings;
    // The same for a plug-in that names no settings (the older framework): its settings dialog's
    // controls by id with their values ("#0" the first item of a list), set before the command
    // line's own controls and confirmed with OK.
    std::vector<std::pair<unsigned, std::string>> controls;
    // Set where the values given are fewer than the plug-in shows a row for: what to give instead
    // ("one word does not make a row: give 2 words or more"), said when the decode shows nothing.
    std::string tooFewForARow;
};

struct SignalGenerator {
    const char* name;      // chosen by --NAME VALUE
    const char* argument;  // what VALUE is: "MOSI:MISO,..."
    const char* help;      // one line: the signal, its channels
    std::vector<GeneratorOption> options;
    // False with the reason on a value or option that does not parse or fit.
    bool (*make)(const std::string& value, const GeneratorArguments& options, GeneratedSignal* out, std::string* why);
};

// Every generator, by name.
const std::vector<const SignalGenerator*>& SignalGenerators();
const SignalGenerator* FindSignalGenerator(const std::string& name);
// The generators whose signal the plug-in reads, by the plug-in's name (its .plu file's: "SPI").
std::vector<const SignalGenerator*> GeneratorsDecodedBy(const std::string& plugin);
// The generator that has an option of this name, or null.
const SignalGenerator* GeneratorWithOption(const std::string& option, const GeneratorOption** found = nullptr);

// A whole number in min..max from its text (decimal or 0x hexadecimal, nothing after it).
bool ParseInteger(const std::string& text, LONGLONG min, LONGLONG max, LONGLONG* value);
// What a number's text that ParseInteger refused lacks when it is hexadecimal digits with a letter
// among them and no 0x ("A5"): ": hexadecimal takes its 0x (0xA5)"; else "". Added to the reason
// a number is refused, so that a value written as the hexadecimal generators take theirs is told
// how this one takes it.
std::string HexWithoutPrefixHint(const std::string& text);
// Bytes written as pairs of hexadecimal digits ("11036B"); false when the text is not that.
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>* bytes);
// A comma-separated list of such numbers; false at the first that is not one.
bool ParseIntegers(const std::string& text, LONGLONG min, LONGLONG max, std::vector<LONGLONG>* values,
                   std::string* bad);
