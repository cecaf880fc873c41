/*
 * Holds the table of signal generators and the parsers that turn their option text into numbers.
 * The table comes from one build list, expanded first into declarations and then into entries that
 * call each function, so lookups by name, option or plug-in all walk the same order. A generator's
 * make function reads its options through GeneratorArguments, which falls back to a default or
 * reports a reason in `why`. The parsers all rest on ParseInteger, so range and syntax rules are
 * set there. Failure is a false return, never an exception of their own.
 */
#include "SignalGenerators.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

// Each generator listed by the build defines a function named as its file; the build's list
// names them with the plug-ins that read their signals, so a generator is linked in (and listed)
// by being listed, static linking or not.
#define VYN_SIGNAL_GENERATOR(name, readers) const SignalGenerator& name();
#include "SignalGeneratorList.inc"
#undef VYN_SIGNAL_GENERATOR

namespace {

// One line of the build's list: the generator's own object, held by pointer and not owned, and the
// text naming its readers.
struct ListedGenerator {
    const SignalGenerator* generator;
    const char* readers;  // the plug-ins that decode its signal, separated by spaces
};

const std::vector<ListedGenerator>& ListedGenerators()
{
    // Filled on the first call, so the generators are built when first asked for and not in the
    // uncertain order of static initialisation across source files.
    static const std::vector<ListedGenerator> all = {
#define VYN_SIGNAL_GENERATOR(name, readers) {&name(), readers},
#include "SignalGeneratorList.inc"
#undef VYN_SIGNAL_GENERATOR
    };
    return all;
}

}  // namespace

const std::vector<const SignalGenerator*>& SignalGenerators()
{
    // Keeps the list's order, which decides the winner in the first-match searches below.
    static const std::vector<const SignalGenerator*> all = [] {
        std::vector<const SignalGenerator*> generators;
        for (const ListedGenerator& listed : ListedGenerators())
            generators.push_back(listed.generator);
        return generators;
    }();
    return all;
}

std::vector<const SignalGenerator*> GeneratorsDecodedBy(const std::string& plugin)
{
    std::vector<const SignalGenerator*> found;
    for (const ListedGenerator& listed : ListedGenerators()) {
        // Splitting at white space compares whole names, so a plug-in "SPI" does not match a
        // reader "SPI2" as a substring search would.
        std::istringstream readers(listed.readers);
        for (std::string reader; readers >> reader;)
            if (reader == plugin) found.push_back(listed.generator);
    }
    return found;
}

const SignalGenerator* FindSignalGenerator(const std::string& name)
{
    for (const SignalGenerator* generator : SignalGenerators())
        if (name == generator->name) return generator;
    return nullptr;
}

// The first generator in list order wins where two share an option name. `found` is left untouched
// when there is no match, and otherwise points into the generator's own options vector, so it
// lives as long as the generator.
const SignalGenerator* GeneratorWithOption(const std::string& option, const GeneratorOption** found)
{
    for (const SignalGenerator* generator : SignalGenerators()) {
        for (const GeneratorOption& o : generator->options) {
            if (option != o.name) continue;
            if (found != nullptr) *found = &o;
            return generator;
        }
    }
    return nullptr;
}

bool ParseInteger(const std::string& text, LONGLONG min, LONGLONG max, LONGLONG* value)
{
    // strtoll would skip leading blanks and accept the number, so blanks are refused first.
    if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) return false;
    char* stop = nullptr;
    // strtoll reports overflow through errno but does not clear it on success; without this an
    // earlier failure would refuse a good number.
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &stop, 0);
    if (errno != 0 || *stop != '\0' || number < min || number > max) return false;
    *value = number;
    return true;
}

std::string HexWithoutPrefixHint(const std::string& text)
{
    const bool digits = !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    // Text such as "12" gets no hint since it already reads as a decimal number, and "5G" gets
    // none since a prefix would not help.
    if (!digits || text.find_first_of("abcdefABCDEF") == std::string::npos) return "";
    return ": hexadecimal takes its 0x (0x" + text + ")";
}

// Bytes are appended as they parse, so those before a bad pair stay in the list on failure. Empty
// text succeeds and adds nothing.
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>* bytes)
{
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        LONGLONG byte = 0;
        if (!ParseInteger("0x" + text.substr(i, 2), 0, 255, &byte)) return false;
        bytes->push_back(static_cast<unsigned char>(byte));
    }
    return true;
}

bool ParseIntegers(const std::string& text, LONGLONG min, LONGLONG max, std::vector<LONGLONG>* values, std::string* bad)
{
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        LONGLONG number = 0;
        if (!ParseInteger(item, min, max, &number)) return *bad = item, false;
        values->push_back(number);
    }
    // getline gives no item after a final comma, so "1,2," would pass as two numbers without this
    // test. The test for an empty list comes first.
    if (values->empty() || text.back() == ',') return *bad = text, false;
    return true;
}

bool GeneratorArguments::Integer(const std::string& name, LONGLONG min, LONGLONG max, LONGLONG fallback,
                                 LONGLONG* value, std::string* why) const
{
    // The fallback is not held to min..max, which lets a caller pass a value outside the range to
    // learn that the option was absent.
    const auto given = m_values.find(name);
    if (given == m_values.end()) {
        *value = fallback;
        return true;
    }
    if (ParseInteger(given->second, min, max, value)) return true;
    *why = "--" + name + " wants a whole number of " + std::to_string(min) + ".." + std::to_string(max) + ", not \"" +
           given->second + "\"" + HexWithoutPrefixHint(given->second);
    return false;
}

bool GeneratorArguments::BitRateSetting(const std::string& option, LONGLONG bitSamples, int unit, std::string* text,
                                        std::string* why, double tolerance) const
{
    // At 1 MHz, 104 samples a bit give 9615.38 bit/s; 9615 is within 1 % and is taken. With unit
    // 1000, 300 samples give 3.33 kbit/s, too far from 3, and are refused.
    const double exact = m_sampleRate / static_cast<double>(bitSamples) / unit;
    const double whole = std::round(exact);
    // A rate that is a whole number is taken as exact however a double holds it.
    const double off = std::max(tolerance * exact, 1e-9 * exact);
    if (whole >= 1 && whole <= INT_MAX && std::fabs(whole - exact) <= off) {
        *text = std::to_string(static_cast<long long>(whole));
        return true;
    }
    const char* unitName = unit == 1000 ? "kbit/s" : "bit/s";
    char within[32] = "exactly";
    if (tolerance > 0) std::snprintf(within, sizeof within, "within %g %%", tolerance * 100);
    char said[256];
    std::snprintf(said, sizeof said,
                  "--%s %lld at --rate %g Hz gives %g %s, where the plug-in takes a whole number of %s %s",
                  option.c_str(), static_cast<long long>(bitSamples), m_sampleRate, exact, unitName, unitName, within);
    *why = std::string(said) + ": choose a --rate or --" + option + " whose bit rate is nearer a whole number";
    return false;
}

bool GeneratorArguments::SamplesPerMicrosecond(const std::string& option, double* perUs, std::string* why) const
{
    constexpr LONGLONG kMostPerUs = 1000;
    LONGLONG named = 0;
    // The fallback 0 lies below the minimum of 1, so `named` is 0 exactly when the option was not
    // given.
    if (!Integer(option, 1, kMostPerUs, 0, &named, why)) return false;
    *perUs = m_sampleRate / 1e6;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", m_sampleRate);
    if (named != 0 && static_cast<double>(named) != *perUs)
        return *why = "--" + option + " " + std::to_string(named) + " wants --rate " + std::to_string(named) +
                      "000000, not " + rate,
               false;
    // Checked even without the option, since the rate itself may be out of range. The message cuts
    // the option's name at its first dash.
    if (*perUs < 1 || *perUs > kMostPerUs)
        return *why =
                   "--" + option.substr(0, option.find('-')) + " wants a --rate of 1000000 to 1000000000, not " + rate,
               false;
    return true;
}
