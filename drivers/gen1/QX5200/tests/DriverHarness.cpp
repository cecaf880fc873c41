#include "DriverHarness.h"

#include <cstring>

#include "drivers/gen1/common/SettingsBlob.h"
#include "platform/core/CArchive.h"

std::vector<uint8_t> SettingsBlob(const qx5200::CaptureSettings& s, int tag)
{
    gen1::CSettingsBlob blob;
    blob.Snapshot(tag, [&](CArchive& ar) {
        ar << s.TriggerPercent << s.Rate << s.Depth << s.ClockMode << s.TimingState << s.Priority << s.DacA << s.DacB
           << s.ThresholdA << s.ThresholdB << s.ClockType << s.BaseRate << s.Filter << s.AppliedRate << s.RateChanged
           << s.Reserved[0] << s.Reserved[1] << s.Reserved[2];
        ar.WriteCount(0);  // no runs
        ar.WriteCount(1);
        ar << uint32_t(0) << uint32_t(0);
    });
    return blob.Bytes();
}

bool DriverHarness::LoadSettings(const qx5200::CaptureSettings& settings, int tag)
{
    return LoadBlob(SettingsBlob(settings, tag ? tag : constants->blobTagCurrent));
}
