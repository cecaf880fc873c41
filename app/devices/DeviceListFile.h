#pragma once
// "Hardware/Devices.xml" in the program folder lists the installed drivers: the i-th DeviceName
// element names a device and the i-th DeviceInterface element is the file name of its driver
// library, relative to the Hardware folder. Nothing else of the file is read.
#include "platform/core/CString.h"

inline constexpr char kHardwareFolder[] = "Hardware";
inline constexpr char kDeviceListFileName[] = "Devices.xml";
inline constexpr char kDeviceNameElement[] = "DeviceName";
inline constexpr char kDeviceInterfaceElement[] = "DeviceInterface";

// The list file's path under the program folder.
CString DeviceListPath();

// The text of the n-th element named `element` (document order), or "" when the file cannot be
// loaded or it has no such element. The file is read anew for every call.
CString ReadNthElementText(const CString& path, const char* element, int n);
