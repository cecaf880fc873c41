/*
 * Builds settings blobs for tests, with the settings fields first and the samples as runs behind
 * them, and feeds them to the driver through LoadBlob.
 */
#include "DriverHarness.h"

#include <cstring>

#include "drivers/gen1/common/RunDataManager.h"
#include "drivers/gen1/common/SettingsBlob.h"
#include "platform/core/CArchive.h"

std::vector<uint8_t> SettingsBlob(const qx5200::CaptureSettings& s, int tag, const std::vector<uint32_t>& samples)
{
    gen1::SampleRuns runs;
    for (uint32_t sample : samples)
        runs.AppendSample(sample);
    gen1::CSettingsBlob blob;
    blob.Snapshot(tag, [&](CArchive& ar) {
        // The order must match qx5200::ExchangeSettings, with DacB before ThresholdA, unlike the
        // struct.
        ar << s.TriggerPercent << s.Rate << s.Depth << s.ClockMode << s.TimingState << s.Priority << s.DacA << s.DacB
           << s.ThresholdA << s.ThresholdB << s.ClockType << s.BaseRate << s.Filter << s.AppliedRate << s.RateChanged
           << s.Reserved[0] << s.Reserved[1] << s.Reserved[2];
        gen1::StoreRuns(ar, runs);
    });
    return blob.Bytes();
}

bool DriverHarness::LoadSettings(const qx5200::CaptureSettings& settings, int tag)
{
    // Tag 0 selects the build's current format; its blobTagOld makes AfterLoad invert TimingState.
    return LoadBlob(SettingsBlob(settings, tag ? tag : constants->blobTagCurrent));
}
