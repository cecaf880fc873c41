/*
 * Holds the build table, checks settings, and turns them into clock, trigger and control values
 * and an image path. A record should pass Validate before ClockFor derives a divider from it;
 * InRange adds bounds for the remaining fields. CaptureClockBytes combines the clock, DAC values,
 * pre-trigger count and channel setup, and updates the settings it is given.
 */
#include "Protocol.h"

#include <cmath>

#include "drivers/gen1/common/ModelTable.h"

namespace qx4300 {

const ModelFacts kModels[3] = {
    {"QX4632", 9, 0x100000, 0xFFFFF, 0x400000, 463201, 463202, "ConfigureQX4632"},
    {"QX4332", 6, 0x20000, 0x1FFFF, 0x80000, 433201, 433202, "ConfigureQX4332"},
    {"QX4532", 8, 0x80000, 0x7FFFF, 0x200000, 453201, 453202, "ConfigureQX4532"},
};

const ModelFacts* FindModel(const char* name) { return gen1::FindByName(kModels, name); }

static constexpr uint32_t kMinDepth = 1024;  // the smallest depth the set-up offers

static bool Near(double a, double b) { return std::fabs(a - b) < kRateTolerance; }
static bool FiniteIn(float v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

CaptureSettings DefaultSettings(const ModelFacts& model)
{
    CaptureSettings s;
    s.Depth = model.maxDepth;
    return s;
}

// A divided rate whose divider does not fit the clock register's 24 bits cannot be programmed.
static bool DividerFits(const CaptureSettings& s)
{
    // External clocks and the undivided base rate use no divider, so they pass without one.
    return s.ClockMode != kClockModeAsync || Near(s.Rate, kBaseRate100) ||
           DividerFor(kBaseRate100, s.Rate, kMaxDivider).has_value();
}

bool Validate(CaptureSettings& s, const ModelFacts& model)
{
    // The rate is tested first, so DividerFits sees only a finite, positive rate.
    return std::isfinite(s.Rate) && s.Rate > 0 && s.Rate <= kBaseRate100 + kRateTolerance && s.TriggerPercent >= 1 &&
           s.TriggerPercent <= 99 && s.Depth >= kMinDepth && s.Depth <= model.maxDepth && s.ClockMode >= 0 &&
           s.ClockMode <= kClockModeSyncFalling && DividerFits(s);
}

bool InRange(const CaptureSettings& s, const ModelFacts& model)
{
    // Validate takes a mutable reference, hence the copy.
    CaptureSettings copy = s;
    return Validate(copy, model) && (s.TimingState == 0 || s.TimingState == 1) &&
           (s.Priority == 0 || s.Priority == 1) && s.DacA >= 0 && s.DacA <= kMaxDac && s.DacB >= 0 &&
           s.DacB <= kMaxDac && FiniteIn(s.ThresholdA, kMinThresholdVolts, kMaxThresholdVolts) &&
           FiniteIn(s.ThresholdB, kMinThresholdVolts, kMaxThresholdVolts) && s.Revision >= 0 && s.Revision <= 2 &&
           s.Filter >= 0 && s.Filter <= kMaxFilter;
}

ClockSetting ClockFor(const CaptureSettings& s)
{
    if (s.ClockMode != kClockModeAsync) return {uint8_t(s.ClockMode), 0};
    if (Near(s.Rate, kBaseRate100)) return {kClockSourceInternal, 0};
    return {kClockSourceDivided,
            DividerFor(kBaseRate100, s.Rate, kMaxDivider).value_or(kMaxDivider)};  // validated before
}

uint32_t PreTriggerCount(const CaptureSettings& s)
{
    // Rounds down: 10 percent of 131072 gives 13107.
    return static_cast<uint32_t>(uint64_t(uint32_t(s.TriggerPercent)) * s.Depth / 100);
}

uint8_t ControlValue(const CaptureSettings& s) { return gen1::ControlValue(s.Priority == kPriorityPosition, s.Filter); }

std::vector<uint8_t> CaptureClockBytes(CaptureSettings& s, uint32_t channelsInUse)
{
    const ChannelSetup setup = ChannelSetupFor(s.ClockMode, s.TimingState, channelsInUse);
    // Stored back because the next call passes this state to ChannelSetupFor again.
    s.TimingState = setup.timingState;
    return gen1::CaptureClockBytes(ClockFor(s), s.DacA, s.DacB, PreTriggerCount(s), setup);
}

TriggerInfo TriggerInfoFor(const CaptureInfo& info)
{
    const int64_t size = int64_t(info.last) + 1;
    if (!info.triggered || info.compressed) return gen1::TriggerInfoFor(info, false);
    if (!info.wrapped) return {int64_t(info.triggerAddress) + 1, 0};
    // Distance forward from the write address to the trigger address, around the ring: last 99,
    // trigger 20, write 50 gives 70.
    const int64_t v = (int64_t(info.last) + info.triggerAddress - info.writeAddress + 1) % size;
    // The remainder of a negative number is negative in C++; adding size once brings it into
    // range.
    return {v < 0 ? v + size : v, 0};
}

// Only the low byte counts: 0x41 gives 1, 0x42 gives 2.
int RevisionOf(const Identity& id) { return uint8_t(id.deviceId) < kRevision2FirstId ? 1 : 2; }

std::string ImagePath(const std::string& folder, const CaptureSettings& s, const ModelFacts& model)
{
    // The name is tested too, since InRange accepts revision 2 for any build; revisions 0 and 1
    // share the plain image.
    const bool revision2 = std::strcmp(model.name, "QX4332") == 0 && s.Revision == 2;
    return folder + "/" + model.imageStem + (revision2 ? "-a.dll" : ".dll");
}

}  // namespace qx4300
