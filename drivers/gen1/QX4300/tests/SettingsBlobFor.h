#pragma once
// The QX4300 family's settings and their blob as a document holds it, for the tests that load
// settings into its driver.
#include <cstdint>
#include <vector>

#include "drivers/gen1/QX4300/Protocol.h"
#include "drivers/gen1/common/SettingsBlob.h"
#include "platform/core/CArchive.h"

namespace qx4300::testing {

// The blob of these settings, with no samples; `older` writes the record before the filter.
inline std::vector<uint8_t> Blob(int tag, const CaptureSettings& s, bool older)
{
    gen1::CSettingsBlob blob;
    blob.Snapshot(tag, [&](CArchive& ar) {
        ar << s.TriggerPercent << s.Rate << s.Depth << s.ClockMode << s.TimingState << s.Priority << s.DacA << s.DacB
           << s.ThresholdA << s.ThresholdB << s.Revision;
        if (!older) ar << s.Filter;
        for (int i = 0; i < (older ? 5 : 6); ++i)
            ar << s.Reserved[i];
        ar.WriteCount(0);  // no runs
        ar.WriteCount(1);
        ar << uint32_t(0) << uint32_t(0);
    });
    return blob.Bytes();
}

inline CaptureSettings Settings(float rate, int clockMode, int timingState, uint32_t depth)
{
    CaptureSettings s;
    s.Rate = rate;
    s.ClockMode = clockMode;
    s.TimingState = timingState;
    s.Depth = depth;
    s.TriggerPercent = 25;
    return s;
}

}  // namespace qx4300::testing
