#pragma once
// The QX4100 family's settings blob as a document holds it, for the tests that load settings into
// its driver.
#include <cstdint>
#include <vector>

#include "drivers/gen1/QX4100/Protocol.h"
#include "drivers/gen1/common/SettingsBlob.h"
#include "platform/core/CArchive.h"

namespace qx4100::testing {

// The blob of these settings, with no samples.
inline std::vector<uint8_t> Blob(int tag, const CaptureSettings& s)
{
    gen1::CSettingsBlob blob;
    blob.Snapshot(tag, [&](CArchive& ar) {
        ar << s.TriggerPercent << s.Rate << s.Depth << s.ClockMode << s.Unused[0] << s.Unused[1] << s.DacA << s.DacB
           << s.Filter;
        for (int32_t r : s.Reserved)
            ar << r;
        ar.WriteCount(0);  // no runs
        ar.WriteCount(1);
        ar << uint32_t(0) << uint32_t(0);
    });
    return blob.Bytes();
}

}  // namespace qx4100::testing
