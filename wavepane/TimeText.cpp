/*
 * Formats seconds with a unit from s down to ps, and parses such text back. Both functions return
 * 1 on success and 0 on failure, but the parser may have written its output by then, so callers
 * must check the result.
 */
#include "wavepane/TimeText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kMaxSteps = 4;
constexpr double kStepFactor = 1000.0;
constexpr double kSmallestPositive = 1e-20;
// Indexed by the number of times the value was multiplied by 1000.
constexpr const char* kFormats[kMaxSteps + 1] = {"%.12gs", "%.9gms", "%.6gus", "%.5gns", "%gps"};

double UnitDivisor(char unit)
{
    switch (unit) {
    case 'n': return 1e9;
    case 'u': return 1e6;
    case 'm': return 1e3;
    case 'p': return 1e12;
    default: return 1.0;
    }
}

bool IsUnitLetter(char ch) { return ch == 'n' || ch == 'u' || ch == 'm' || ch == 'p'; }

}  // namespace

int FormatTimeText(double seconds, CString& text)
{
    double value = seconds;
    int steps = 0;
    // Zero, negative and tiny values skip the scaling and print in seconds. 0.0000025 takes two
    // steps and becomes 2.5us; 1e-13 is still below 1 after four, so it fails with text untouched.
    if (value > kSmallestPositive) {
        while (std::fabs(value) < 1.0) {
            if (steps == kMaxSteps) return 0;
            value *= kStepFactor;
            ++steps;
        }
    }
    text.Format(kFormats[steps], value);
    return 1;
}

int ParseTimeText(const CString& text, double& seconds)
{
    if (text.GetLength() < 2) return 0;
    std::string lower = text.str();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.back() != 's') return 0;

    const char unit = lower[lower.size() - 2];
    const size_t numberEnd = IsUnitLetter(unit) ? lower.size() - 2 : lower.size() - 1;
    size_t begin = 0;
    // from_chars doesn't skip leading whitespace itself.
    while (begin < lower.size() && std::isspace(static_cast<unsigned char>(lower[begin])))
        ++begin;
    double number = 0.0;
    const char* first = lower.data() + begin;
    const char* last = lower.data() + lower.size();
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc()) {
        seconds = 0.0;  // no number at the start: what the C library's reader gives
        return 0;
    }
    seconds = number / UnitDivisor(IsUnitLetter(unit) ? unit : 's');
    // The number must end right at its unit: "10ns" passes, but "10 ns" returns 0 with seconds
    // already set.
    return end == lower.data() + numberEnd ? 1 : 0;
}
