/*
 * Formats times, converts sample counts to nanoseconds, computes parity bits and strips repeated
 * list entries, keeping no state between calls.
 */
#include "framework/TimeText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

BOOL FormatTime(double seconds, CString* text)
{
    if (seconds < 0 || !std::isfinite(seconds)) return FALSE;
    static const char* const kFormats[] = {"%.12gs", "%.9gms", "%.6gus", "%.3gns", "%gps"};
    int steps = 0;
    // Zero and times up to 1e-20 skip the scaling and print in seconds; 0.0025 takes one step,
    // giving 2.5ms.
    if (seconds > 1e-20 && seconds < 1) {
        while (seconds < 1) {
            seconds *= 1000;
            if (++steps > 4) return FALSE;
        }
    }
    text->Format(kFormats[steps], seconds);
    return TRUE;
}

LONGLONG SamplesToNs(double rate, LONGLONG samples)
{
    // The negated test also catches a NaN rate.
    if (!(rate > 0)) return 0;
    return static_cast<LONGLONG>(1e9 / rate * static_cast<double>(samples));
}

namespace {

// Truncated toward zero; times beyond what an int holds are held at its ends, never converted
// out of range.
int TruncatedNs(double ns)
{
    // Two such values add up to at most 2147483646, which still fits an int.
    constexpr double kLimit = std::numeric_limits<int>::max() / 2;  // room for centre +- half
    return static_cast<int>(std::clamp(ns, -kLimit, kLimit));
}

}  // namespace

bool TimeToleranceWindow(double rate, double tolerance, int samples, int* maxNs, int* minNs)
{
    if (!(rate > 0)) {
        *maxNs = *minNs = 0;
        return false;
    }
    // Centre and half are truncated separately: rate 1024, 3 samples and tolerance 0.5 give
    // 2929687 +- 488281.
    const int centre = TruncatedNs(1 / rate * 1e9 * samples);
    const int half = TruncatedNs(1 / rate * (tolerance * 1e9));
    *maxNs = centre + half;
    *minNs = centre - half;
    return true;
}

int UartParityBit(int value, int mode)
{
    // 7 has three ones, so mode 0 gives 1 and mode 1 gives 0.
    const bool oddOnes = (std::popcount(static_cast<unsigned>(value)) & 1) != 0;
    switch (mode) {
    case 0: return oddOnes ? 1 : 0;
    case 1: return oddOnes ? 0 : 1;
    case 2: return 1;
    default: return 0;
    }
}

void TakeLeadingRepeats(int value, int* count, std::list<int>* values)
{
    // front() on an empty list is undefined, so emptiness is tested first.
    while (!values->empty() && values->front() == value) {
        values->pop_front();
        ++*count;
    }
}
