/*
 * Turns a settings record into what the analyzer is programmed with. Validate settles the rate and
 * derives the clock fields, ClockFor maps the clock type to a source and divider, and the byte
 * builders combine that with the DAC values for gen1's encoders. InRange guards loaded records by
 * running Validate again on a copy. The clock arithmetic relies on a record that has already
 * passed Validate.
 */
#include "Protocol.h"

#include <cmath>

#include "drivers/gen1/common/ModelTable.h"

namespace qx5200 {

// The old blob tags must differ between rows: Family::AfterLoad scans the whole table, and a
// second match would flip TimingState back.
const ModelConstants kModels[3] = {
    {"QX5532", 0x0B, 0x80000, 0x7FFFF, 0x200000, 553201, 553202, "ConfigureQX5532"},
    {"QX5632", 0x0C, 0x100000, 0xFFFFF, 0x400000, 563201, 563202, "ConfigureQX5632"},
    {"QX5332", 0x0A, 0x20000, 0x1FFFF, 0x80000, 533201, 533202, "ConfigureQX5332"},
};

const ModelConstants* FindModel(const char* name) { return gen1::FindByName(kModels, name); }

// ---- Settings -----------------------------------------------------------------------------------

static constexpr uint32_t kMinDepth = 1024;  // the smallest depth the set-up offers

CaptureSettings DefaultSettings(const ModelConstants& model)
{
    CaptureSettings s;
    s.Depth = model.maxDepth;
    return s;
}

static bool Near(double a, double b) { return std::fabs(a - b) < kRateTolerance; }

bool Validate(CaptureSettings& settings, const ModelConstants& model)
{
    CaptureSettings s = settings;
    // Writing the test as !(Rate > 0) rejects NaN along with zero and negative rates.
    if (!(s.Rate > 0) || s.Rate > kBaseRate200 + kRateTolerance || s.TriggerPercent < 1 || s.TriggerPercent > 99 ||
        s.Depth < kMinDepth || s.Depth > model.maxDepth || s.ClockMode < 0 || s.ClockMode > kClockModeSyncFalling)
        return false;
    // Only the asynchronous mode sets BaseRate. The synchronous modes force Rate to kBaseRate100,
    // and the default case leaves both rates as they came in.
    switch (s.ClockMode) {
    case kClockModeAsync:
        if (s.Rate <= kBaseRate100 + kRateTolerance) {
            s.ClockType = kClockTypeInternal;
            s.BaseRate = float(kBaseRate100);
        } else {
            // Nothing between the two base rates can be programmed, so a request for 150 MHz is
            // raised to kBaseRate200.
            s.Rate = float(kBaseRate200);
            s.ClockType = kClockType200MHz;
            s.BaseRate = float(kBaseRate200);
        }
        break;
    case kClockModeSyncRising:
        s.ClockType = kClockTypeExtRising;
        s.Rate = float(kBaseRate100);
        break;
    case kClockModeSyncFalling:
        s.ClockType = kClockTypeExtFalling;
        s.Rate = float(kBaseRate100);
        break;
    default: s.ClockType = kClockTypeNone; break;
    }
    // a divided rate whose divider does not fit the clock register's 24 bits cannot be programmed
    if (s.ClockType == kClockTypeInternal && !Near(s.Rate, kBaseRate100) &&
        !DividerFor(kBaseRate100, s.Rate, kMaxDivider))
        return false;
    // Must follow the switch, because Rate may have been replaced there and the comparison has to
    // use the final value.
    s.RateChanged = Near(s.Rate, s.AppliedRate) ? 0 : 1;
    settings = s;
    return true;
}

// Clock type, base rate and rate as Validate derives them from the clock mode and the rate: a
// record that disagrees would program one clock and load the image of another.
static bool DerivedFieldsAgree(const CaptureSettings& s, const ModelConstants& model)
{
    // Validate changes its argument, so it works on a copy. An asynchronous record holding 150 MHz
    // fails here, since Validate would have raised that rate.
    CaptureSettings derived = s;
    return Validate(derived, model) && derived.ClockType == s.ClockType && Near(derived.BaseRate, s.BaseRate) &&
           Near(derived.Rate, s.Rate);
}

static bool FiniteIn(float v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool InRange(const CaptureSettings& s, const ModelConstants& model)
{
    const bool clockTypeKnown = s.ClockType == kClockTypeNone || s.ClockType == kClockTypeInternal ||
                                s.ClockType == kClockType200MHz || s.ClockType == kClockTypeExtRising ||
                                s.ClockType == kClockTypeExtFalling;
    // The single-field ranges come first and DerivedFieldsAgree last, so Validate only sees a
    // record whose fields are each plausible. AppliedRate may be 0, while Rate may not.
    return s.TriggerPercent >= 1 && s.TriggerPercent <= 99 && FiniteIn(s.Rate, 1e-3, kBaseRate200 + kRateTolerance) &&
           s.Depth >= kMinDepth && s.Depth <= model.maxDepth && s.ClockMode >= 0 &&
           s.ClockMode <= kClockModeSyncFalling && (s.TimingState == 0 || s.TimingState == 1) &&
           (s.Priority == 0 || s.Priority == 1) && s.DacA >= 0 && s.DacA <= kMaxDac && s.DacB >= 0 &&
           s.DacB <= kMaxDac && FiniteIn(s.ThresholdA, kMinThresholdVolts, kMaxThresholdVolts) &&
           FiniteIn(s.ThresholdB, kMinThresholdVolts, kMaxThresholdVolts) && clockTypeKnown &&
           (Near(s.BaseRate, kBaseRate100) || Near(s.BaseRate, kBaseRate200)) && s.Filter >= 0 &&
           s.Filter <= kMaxFilter && FiniteIn(s.AppliedRate, 0, kBaseRate200 + kRateTolerance) &&
           (s.RateChanged == 0 || s.RateChanged == 1) && DerivedFieldsAgree(s, model);
}

// ---- Clock and capture set-up -------------------------------------------------------------------

ClockSetting ClockFor(const CaptureSettings& s)
{
    switch (s.ClockType) {
    case kClockTypeInternal:
        // At the base rate the undivided source is chosen with divider 0. The kMaxDivider fallback
        // covers a rate DividerFor cannot express, which Validate rejects.
        if (Near(s.Rate, kBaseRate100)) return {kClockSourceInternal, 0};
        return {kClockSourceDivided,
                DividerFor(kBaseRate100, s.Rate, kMaxDivider).value_or(kMaxDivider)};  // validated before
    case kClockType200MHz: return {kClockSource200MHz | kClock200MHzBit, 0};
    case kClockTypeExtRising: return {kClockSourceExtRising, 0};
    case kClockTypeExtFalling: return {kClockSourceExtFalling, 0};
    default: return {kClockSourceInternal, 0};
    }
}

ChannelSetup ChannelSetupFor(const CaptureSettings& s, uint32_t u)
{
    return gen1::ChannelSetupFor(s.ClockMode, s.TimingState, u);
}

uint32_t PreTriggerCount(const CaptureSettings& s)
{
    // The product is formed in 64 bits so that a large depth cannot wrap it. With 10 percent of
    // 0x80000 samples the result is 52428, the fraction being dropped.
    uint32_t p = static_cast<uint32_t>(uint64_t(uint32_t(s.TriggerPercent)) * s.Depth / 100);
    if (s.ClockType == kClockType200MHz) p &= ~1u;  // samples come in pairs
    if (p < uint32_t(kPreTriggerMinimum)) return kPreTriggerMinimum;
    // The Depth > 33 test keeps the unsigned subtraction from wrapping. On the internal clock, 99
    // percent of 1024 samples gives 1013, which is cut to 991.
    return s.Depth > 33 && p > s.Depth - 33 ? s.Depth - 33 : p;
}

// The shared encoder takes a flag for position priority, so this family's numbering, where 0 means
// position, is resolved here.
uint8_t ControlValue(const CaptureSettings& s) { return gen1::ControlValue(s.Priority == kPriorityPosition, s.Filter); }

std::vector<uint8_t> ImageClockBytes(const CaptureSettings& s)
{
    // Carries the same clock and DAC values as CaptureClockBytes, but no pre-trigger count or
    // channel set-up.
    return gen1::ImageClockBytes(ClockFor(s), s.DacA, s.DacB);
}

std::vector<uint8_t> CaptureClockBytes(const CaptureSettings& s, uint32_t preTrigger, const ChannelSetup& setup)
{
    return gen1::CaptureClockBytes(ClockFor(s), s.DacA, s.DacB, preTrigger, setup);
}

}  // namespace qx5200
