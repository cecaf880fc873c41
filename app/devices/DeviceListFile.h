#pragma once
// "Hardware/Devices.xml" in the program folder lists the installed drivers: the i-th DeviceName
// element names a device and the i-th DeviceInterface element is the file name of its driver
// library, relative to the Hardware folder. Nothing else of the file is read.
#include <vector>

#include "platform/core/CString.h"

inline constexpr char kHardwareFolder[] = "Hardware";
inline constexpr char kDeviceListFileName[] = "Devices.xml";
inline constexpr char kDeviceNameElement[] = "DeviceName";
inline constexpr char kDeviceInterfaceElement[] = "DeviceInterface";

// The list file's path under the program folder.
CString DeviceListPath();

// One device of the list: the i-th DeviceName and the i-th DeviceInterface ("" when the file has
// fewer of those).
struct DeviceListEntry {
    CString name;
    CString library;
};

// The list's devices in document order, up to the first DeviceName that is empty; none when the
// file cannot be loaded. The file is read once for the whole list.
std::vector<DeviceListEntry> ReadDeviceList(const CString& path);
