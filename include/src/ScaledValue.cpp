#include "ScaledValue.h"

#include <cmath>

namespace {

constexpr int kMaxSteps = 4;
constexpr double kStepFactor = 1000.0;
constexpr double kSmallestSeconds = 1e-12;  // at or below this a time takes no step

// Printf formats by step: s, ms, us, ns, ps.
constexpr const char* kSecondsFormats[kMaxSteps + 1] = {"%.12gs", "%.9gms", "%.6gus", "%.5gns", "%gps"};
// Printf formats by step: plain, K, M, G, T.
constexpr const char* kNumberFormats[kMaxSteps + 1] = {"%3.0f", "%6.3fK", "%9.6fM", "%12.9fG", "%15.12fT"};

CString FormatWithStep(const char* format, double value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// Seconds: scale up by 1000 per step while the magnitude lies between 1e-12 and 1.
CString FormatSeconds(double seconds)
{
    double v = seconds;
    int step = 0;
    while (std::fabs(v) > kSmallestSeconds && std::fabs(v) < 1.0) {
        if (step == kMaxSteps) return {};
        v *= kStepFactor;
        ++step;
    }
    return FormatWithStep(kSecondsFormats[step], v);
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

CString FormatScaledValue(double value, int numberFlag)
{
    return numberFlag != 0 ? FormatNumber(value) : FormatSeconds(value);
}
