#include "ScaledValue.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int kMaxSteps = 4;
constexpr double kStepFactor = 1000.0;
constexpr double kSmallestSeconds = 1e-12;  // at or below this a time takes no step

// Significant digits and unit by step: s, ms, us, ns, ps (printf's "%.12gs", "%.9gms", ...).
constexpr int kSecondsDigits[kMaxSteps + 1] = {12, 9, 6, 5, 6};
constexpr const char* kSecondsUnits[kMaxSteps + 1] = {"s", "ms", "us", "ns", "ps"};
// Printf formats by step: plain, K, M, G, T.
constexpr const char* kNumberFormats[kMaxSteps + 1] = {"%3.0f", "%6.3fK", "%9.6fM", "%12.9fG", "%15.12fT"};

CString FormatWithStep(const char* format, double value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// Seconds: scale up by 1000 per step while the magnitude lies between 1e-12 and 1. The digits come
// from std::to_chars, which writes exactly what printf's "%.<n>g" writes in the C locale, many times
// faster (the CSV export writes one time a line).
size_t WriteSeconds(double seconds, char* out, size_t size)
{
    double v = seconds;
    int step = 0;
    while (std::fabs(v) > kSmallestSeconds && std::fabs(v) < 1.0) {
        if (step == kMaxSteps) return 0;
        v *= kStepFactor;
        ++step;
    }
    char* const end = out + size;
    char* p = std::to_chars(out, end, v, std::chars_format::general, kSecondsDigits[step]).ptr;
    for (const char* unit = kSecondsUnits[step]; *unit && p < end; ++unit)
        *p++ = *unit;
    return static_cast<size_t>(p - out);
}

// The magnitude above which a count at this step would print as 1000 or more in its format
// (1000 - 0.1 * 10^(-3 step)), so it takes another step.
double NumberStepLimit(int step) { return kStepFactor - 0.1 * std::pow(10.0, -3.0 * step); }

// Counts: scale down by 1000 per step while the magnitude would not fit three integer digits.
CString FormatNumber(double count)
{
    double v = count;
    int step = 0;
    while (std::fabs(v) > NumberStepLimit(step)) {
        if (step == kMaxSteps) return {};  // also ends an infinite value
        v /= kStepFactor;
        ++step;
    }
    return FormatWithStep(kNumberFormats[step], v);
}

}  // namespace

void AppendScaledSeconds(std::string& text, double seconds)
{
    char digits[kSecondsTextMax];
    text.append(digits, WriteSeconds(seconds, digits, sizeof digits));
}

CString FormatScaledValue(double value, int numberFlag)
{
    if (numberFlag != 0) return FormatNumber(value);
    char digits[kSecondsTextMax];
    return CString(digits, static_cast<int>(WriteSeconds(value, digits, sizeof digits)));
}
