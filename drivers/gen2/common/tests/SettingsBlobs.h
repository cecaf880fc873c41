#pragma once
// Document sections as the host hands them to each driver's VLI_Serialize mode 1 (the size, then
// the archive), holding the settings given and no capture.
#include <cstdint>
#include <vector>

#include "CaptureSettings.h"
#include "Gen2DriverHarness.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"

namespace gen2test {

inline std::vector<uint8_t> SettingsBlob(gen2::K8322ASettings s)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        gen2::Serialize(ar, s);
        ar << uint32_t(0) << uint32_t(0);  // no runs
        ar.Close();
    }
    return Blob(file);
}

// `runsSound` false gives two values with one position.
inline std::vector<uint8_t> SettingsBlob(const gen2::QX8351Settings& s, int tag = gen2::kQX8351DocumentTag,
                                         bool runsSound = true)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << tag;
        gen2::Store(ar, s);
        ar.WriteCount(runsSound ? 0 : 2);
        if (!runsSound) ar << 1 << 2;
        ar.WriteCount(1);
        ar << 0LL;
        ar.Close();
    }
    return Blob(file);
}

}  // namespace gen2test
