#include "SampleCountText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct Unit {
    const char* suffix;
    double scale;
    bool frequency;
};

// Longer suffixes first, so "ms" is not read as "s" and "mhz" not as "hz".
constexpr Unit kUnits[] = {{"ghz", 1e9, true},  {"mhz", 1e6, true},   {"khz", 1e3, true},
                           {"hz", 1, true},     {"ms", 1e-3, false},  {"us", 1e-6, false},
                           {"ns", 1e-9, false}, {"ps", 1e-12, false}, {"s", 1, false}};

// The number and the unit of a text such as "1.5ms" or "38kHz"; nullptr when no unit ends it or
// the number before the unit does not read whole as a value of at least 0 (one too large for a
// double reads as infinite).
const Unit* ReadNumberAndUnit(const CString& text, double* value)
{
    if (text.GetLength() < 2) return nullptr;
    CString lower = text;
    lower.MakeLower();
    const std::string& t = lower.str();
    for (const Unit& unit : kUnits) {
        const std::string suffix = unit.suffix;
        if (t.size() <= suffix.size() || t.compare(t.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
        const std::string number = t.substr(0, t.size() - suffix.size());
        char* stop = nullptr;
        *value = std::strtod(number.c_str(), &stop);
        if (stop != number.c_str() + number.size() || !(*value >= 0)) return nullptr;
        return &unit;
    }
    return nullptr;
}

}  // namespace

bool TextToSampleCount(const CString& text, double sampleRate, LONGLONG* samples)
{
    if (!(sampleRate > 0)) return false;
    double value = 0;
    const Unit* unit = ReadNumberAndUnit(text, &value);
    if (unit == nullptr || !std::isfinite(value) || (unit->frequency && value == 0)) return false;
    double count = unit->frequency ? sampleRate / (value * unit->scale) : value * unit->scale * sampleRate;
    if (count > 9.2e18) return false;
    // A decimal text is seldom exact in binary: "480us" at 100 MHz comes out as 47999.99999999999.
    // A count within rounding noise of a whole number is that number, so truncation keeps it.
    const double whole = std::round(count);
    if (std::fabs(count - whole) <= 1e-9 * std::max(1.0, whole)) count = whole;
    *samples = static_cast<LONGLONG>(count);
    return true;
}

bool TextToSeconds(const CString& text, double* seconds)
{
    double value = 0;
    const Unit* unit = ReadNumberAndUnit(text, &value);
    if (unit == nullptr || unit->frequency) return false;
    *seconds = value * unit->scale;
    return true;
}
