/*
 * Works out which clock type should read back, picks the image file by clock type, and moves the
 * settings record through an archive. ExchangeSettings fills the fields in a fixed order, and
 * AfterLoad then needs the loaded TimingState and the blob's tag.
 */
#include "Family.h"

#include "drivers/gen1/common/SettingsBlob.h"

namespace qx5200 {

// Encodes the settings as register bytes, divider low byte first (0x012345 becomes 45 23 01), and
// runs them through DecodeClock, so encoding and decoding cannot drift apart.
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
    gen1::ExchangeFields(ar, storing, s.TriggerPercent, s.Rate, s.Depth, s.ClockMode, s.TimingState, s.Priority, s.DacA,
                         s.DacB, s.ThresholdA, s.ThresholdB, s.ClockType, s.BaseRate, s.Filter, s.AppliedRate,
                         s.RateChanged, s.Reserved[0], s.Reserved[1], s.Reserved[2]);
}

void Family::AfterLoad(CaptureSettings& s, int tag)
{
    // TimingState values other than 0 and 1 are left alone, so InRange can still reject them.
    for (const ModelConstants& m : kModels)
        if (tag == m.blobTagOld && (s.TimingState == 0 || s.TimingState == 1)) s.TimingState = 1 - s.TimingState;
}

}  // namespace qx5200
