/*
 * Converts between samples and pixels and searches the zoom ladder for usable levels. The TimeBase
 * conversions go through a Frozen copy of rate and scale, so one set of formulas serves single
 * calls and long loops. The level searches probe a copy of the time base with the fitted scale
 * switched off, leaving the caller's state alone; FitTo then stores the fit level and, where it
 * applies, an exact scale.
 */
#include "wavepane/TimeBase.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kNanosecondScale = 1e9;  // level 1: one pixel per nanosecond
constexpr double kSteps[3] = {1.0, 2.0, 5.0};
constexpr float kSmallestRate = 1e-10f;
// Conversions saturate here so that absurd zooms never overflow a 64-bit count.
constexpr double kLargestCount = 4.0e18;
constexpr int kTableReach = 64;

// 10^n for the ladder's exponents without a call to pow on every conversion.
double PowerOfTen(int n)
{
    // Built once, on first use. Exponents are shifted by 64 to index the array: 10^-64 is in slot
    // 0 and 10^0 in slot 64.
    static const auto table = [] {
        std::array<double, 2 * kTableReach + 1> powers{};
        for (int i = -kTableReach; i <= kTableReach; ++i)
            powers[static_cast<size_t>(i + kTableReach)] = std::pow(10.0, i);
        return powers;
    }();
    if (n < -kTableReach || n > kTableReach) return std::pow(10.0, n);
    return table[static_cast<size_t>(n + kTableReach)];
}

LONGLONG Saturate(double value)
{
    // NaN fails both comparisons below, and casting it to an integer is undefined, so it is caught
    // first.
    if (std::isnan(value)) return 0;
    if (value > kLargestCount) return static_cast<LONGLONG>(kLargestCount);
    if (value < -kLargestCount) return static_cast<LONGLONG>(-kLargestCount);
    return static_cast<LONGLONG>(value);  // truncates toward zero
}

}  // namespace

void TimeBase::SetSampleRate(float newRate)
{
    if (std::fabs(newRate) < kSmallestRate) {
        // A rate of 1 keeps the conversions free of division by zero and makes one sample count as
        // one unit of time.
        rate = 1.0f;
        noTimeBase = true;
    } else {
        rate = newRate;
        noTimeBase = false;
    }
}

double TimeBase::ScaleOfLevel(int level, bool noTimeBase)
{
    const double base = noTimeBase ? 1.0 : kNanosecondScale;
    // Levels below 1 have their own branch because a negative remainder would index before kSteps.
    // Level 6 has 5 steps, 10 x 5 = 50 times the base; level 0 has 1 step, half the base.
    if (level >= 1) {
        const int steps = level - 1;
        return base * PowerOfTen(steps / 3) * kSteps[steps % 3];
    }
    const int steps = 1 - level;
    return base / PowerOfTen(steps / 3) / kSteps[steps % 3];
}

LONGLONG TimeBase::SamplesToPixels(LONGLONG samples) const { return Freeze().SamplesToPixels(samples); }

LONGLONG TimeBase::PixelsToSamples(LONGLONG pixels) const { return Freeze().PixelsToSamples(pixels); }

LONGLONG TimeBase::FirstPixelReaching(LONGLONG from, LONGLONG target) const
{
    return Freeze().FirstPixelReaching(from, target);
}

LONGLONG TimeBase::Frozen::SamplesToPixels(LONGLONG samples) const
{
    // At 1e9 pixels per second and a rate of 1e8, 3 samples give 30.5, so pixel 30, while pixel 35
    // gives 3.5, so sample 3.
    return Saturate(scale * static_cast<double>(samples) / rate + 0.5);
}

LONGLONG TimeBase::Frozen::PixelsToSamples(LONGLONG pixels) const
{
    return Saturate(rate * static_cast<double>(pixels) / scale);
}

LONGLONG TimeBase::Frozen::FirstPixelReaching(LONGLONG from, LONGLONG target) const
{
    if (PixelsToSamples(from) >= target) return from;
    // Estimate from the inverse, then settle the rounding by single steps.
    LONGLONG p = Saturate(std::ceil(static_cast<double>(target) * scale / rate));
    // The column `from` is known to fall short, so the answer is at least one further on.
    if (p <= from) p = from + 1;
    // Steps back while the column before also reaches the target, then forward if the estimate
    // fell short, so rounding can't shift the result.
    while (p > from + 1 && PixelsToSamples(p - 1) >= target)
        --p;
    while (PixelsToSamples(p) < target)
        ++p;
    return p;
}

void TimeBase::FitTo(LONGLONG end, int width)
{
    // Cleared first, so that the early return below leaves the ladder's scale in use.
    fitScale = 0;
    fitLevel = FitZoomLevel(*this, end, width);
    if (end <= 0 || width <= 1) return;
    // For 1000000 samples at 1e8 in 1501 pixels this is 1.5e5, between the steps 1e5 and 2e5, and
    // the end falls on pixel 1500.
    const double exact = static_cast<double>(width - 1) * static_cast<double>(rate) / static_cast<double>(end);
    // Only between the fit level's step and the next: the ladder above and below stays as it is.
    if (exact >= ScaleOfLevel(fitLevel, noTimeBase) && exact < ScaleOfLevel(fitLevel + 1, noTimeBase)) fitScale = exact;
}

int FitZoomLevel(const TimeBase& base, LONGLONG end, int width)
{
    if (width == 0) return base.level;
    TimeBase probe = base;
    probe.fitScale = 0;  // the ladder alone
    probe.level = TimeBase::kFitStartLevel;
    while (probe.SamplesToPixels(end) > width && probe.level >= TimeBase::kLowestLevel)
        --probe.level;
    return probe.level;
}

int MaxZoomLevel(const TimeBase& base, LONGLONG end, int width)
{
    TimeBase probe = base;
    probe.fitScale = 0;
    // Starting at the fit level keeps the maximum from ever lying below it.
    probe.level = FitZoomLevel(base, end, width);
    while (probe.SamplesToPixels(1) < TimeBase::kPixelsPerSampleAtMax && probe.level <= TimeBase::kHighestLevel)
        ++probe.level;
    return probe.level;
}

int ClampZoomLevel(const TimeBase& base, int level, LONGLONG end, int width)
{
    const int maxLevel = MaxZoomLevel(base, end, width);
    if (level > maxLevel) return maxLevel;
    const int fitLevel = FitZoomLevel(base, end, width);
    return level < fitLevel ? fitLevel : level;
}

int LadderLevel(int level) { return std::clamp(level, TimeBase::kLowestLevel - 1, TimeBase::kHighestLevel + 1); }

int SectionZoomLevel(const TimeBase& base, int level, LONGLONG end, int width)
{
    const int maxLevel = MaxZoomLevel(base, end, width);
    if (level > maxLevel) return maxLevel;
    const int fitLevel = FitZoomLevel(base, end, width);
    // When one sample already spans 100 pixels at the fit level, fit and maximum coincide and a
    // lower stored level stays, where ClampZoomLevel would raise it.
    return end > 0 && level < fitLevel && fitLevel < maxLevel ? fitLevel : level;
}
