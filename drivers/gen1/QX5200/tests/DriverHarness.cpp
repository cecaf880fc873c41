#include "DriverHarness.h"

#include <cstring>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

std::vector<uint8_t> SettingsBlob(const qx5200::CaptureSettings& s, int tag)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << tag << s.TriggerPercent << s.Rate << s.Depth << s.ClockMode << s.TimingState << s.Priority << s.DacA
           << s.DacB << s.ThresholdA << s.ThresholdB << s.ClockType << s.BaseRate << s.Filter << s.AppliedRate
           << s.RateChanged << s.Reserved[0] << s.Reserved[1] << s.Reserved[2];
        ar.WriteCount(0);  // no runs
        ar.WriteCount(1);
        ar << uint32_t(0) << uint32_t(0);
        ar.Close();
    }
    std::vector<uint8_t> blob(4 + file.Data().size());
    const int size = int(blob.size());
    std::memcpy(blob.data(), &size, 4);
    std::memcpy(blob.data() + 4, file.Data().data(), file.Data().size());
    return blob;
}

bool DriverHarness::LoadSettings(const qx5200::CaptureSettings& settings, int tag)
{
    return LoadBlob(SettingsBlob(settings, tag ? tag : constants->blobTagCurrent));
}
