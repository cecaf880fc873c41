#include "Family.h"

namespace qx5200 {

int ExpectedClockType(const CaptureSettings& s)
{
    const ClockSetting clock = ClockFor(s);
    const uint8_t bytes[kClockReadBytes] = {clock.clockByte, uint8_t(clock.divider), uint8_t(clock.divider >> 8),
                                            uint8_t(clock.divider >> 16)};
    return DecodeClock(bytes).clockType;
}

std::string ImagePath(const std::string& folder, const CaptureSettings& s, const ModelConstants& model)
{
    const char* kind = s.ClockType == kClockType200MHz                                             ? "-b.dll"
                       : s.ClockType == kClockTypeExtRising || s.ClockType == kClockTypeExtFalling ? "-c.dll"
                                                                                                   : "-a.dll";
    return folder + "/" + model.imageStem + kind;
}

void ExchangeSettings(CArchive& ar, CaptureSettings& s, bool storing)
{
    auto field = [&](auto& v) {
        if (storing)
            ar << v;
        else
            ar >> v;
    };
    field(s.TriggerPercent);
    field(s.Rate);
    field(s.Depth);
    field(s.ClockMode);
    field(s.TimingState);
    field(s.Priority);
    field(s.DacA);
    field(s.DacB);
    field(s.ThresholdA);
    field(s.ThresholdB);
    field(s.ClockType);
    field(s.BaseRate);
    field(s.Filter);
    field(s.AppliedRate);
    field(s.RateChanged);
    for (auto& r : s.Reserved)
        field(r);
}

void Family::AfterLoad(CaptureSettings& s, int tag)
{
    for (const ModelConstants& m : kModels)
        if (tag == m.blobTagOld && (s.TimingState == 0 || s.TimingState == 1)) s.TimingState = 1 - s.TimingState;
}

}  // namespace qx5200
