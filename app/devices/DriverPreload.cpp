#include "devices/DriverPreload.h"

#include "devices/DeviceListFile.h"
#include "platform/core/Paths.h"

CDriverPreload::CDriverPreload()
{
    // The list is read here: only the loads go to the thread.
    std::vector<CString> paths;
    const CString hardware = vyn::JoinPath(vyn::GetProgramFolder(), kHardwareFolder);
    for (const DeviceListEntry& entry : ReadDeviceList(DeviceListPath()))
        if (!entry.library.IsEmpty()) paths.push_back(vyn::JoinPath(hardware, entry.library));
    m_thread = std::thread([this, paths = std::move(paths)] {
        // A library that does not load is left to the device choice, which says why.
        for (const CString& path : paths)
            if (HMODULE library = LoadLibrary(path)) m_libraries.push_back(library);
        // Unloading takes a while for each library: it waits here, off the UI thread, until the
        // document's own loads are taken.
        m_released.acquire();
        for (HMODULE library : m_libraries)
            FreeLibrary(library);
    });
}

void CDriverPreload::Release()
{
    if (m_releaseGiven) return;
    m_releaseGiven = true;
    m_released.release();
}

CDriverPreload::~CDriverPreload()
{
    Release();
    m_thread.join();
}
