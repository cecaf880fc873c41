#pragma once
// CDeviceHolder: one loaded driver library and the device object its CreateDevice made. The holder
// owns both: it deletes the device (which VLI_Close has ended before, when a document owned it)
// and only then frees the library whose code the device's destructor runs.
#include <vector>

#include "ILogicDevice.h"
#include "TriggerStep.h"
#include "devices/DeviceListFile.h"
#include "platform/core/CString.h"
#include "platform/core/DynamicLibrary.h"

class CDeviceHolder {
public:
    // Finds the name in the driver list (first entry of that name, exact comparison), loads its
    // library and makes the device. A name the list does not hold, a library that does not load
    // and a CreateDevice that is missing or returns null all leave the holder without a device.
    explicit CDeviceHolder(const CString& deviceName);
    // The same with the driver list already read (a holder for each device of the list).
    CDeviceHolder(const CString& deviceName, const std::vector<DeviceListEntry>& list);
    ~CDeviceHolder();
    CDeviceHolder(const CDeviceHolder&) = delete;
    CDeviceHolder& operator=(const CDeviceHolder&) = delete;

    ILogicDevice* Device() const { return m_device; }
    bool HasDevice() const { return m_device != nullptr; }
    // The batch reader the driver offers for one of its groups, or null (drivers without one).
    IChangeBatch* ChangeBatchOf(CGetData* group);
    // Why the driver cannot give these trigger steps (in its own words), or empty when it can or
    // does not say.
    CString TriggerRefusal(const std::vector<TriggerStep>& steps);
    // The same for a trigger text, from the driver's CheckTriggerText.
    CString TriggerTextRefusal(const char* text);
    // The device name as the driver list gives it; empty when the list does not hold it.
    const CString& Name() const { return m_name; }
    // The name asked for, kept for messages about a missing driver.
    const CString& WantedName() const { return m_wantedName; }
    // What went wrong while loading, for the user ("" when the device was made).
    const CString& LoadError() const { return m_loadError; }

private:
    CString FindLibraryPath(const CString& deviceName, const std::vector<DeviceListEntry>& list);
    void MakeDevice(const CString& libraryPath);

    ILogicDevice* m_device = nullptr;
    CDynamicLibrary m_library;
    CString m_name;
    CString m_wantedName;
    CString m_loadError;
};
