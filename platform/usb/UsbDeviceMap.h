#pragma once
// Which USB devices serve which device-interface class on Linux. The kernel offers no interface
// GUIDs, so the file Hardware/UsbDevices.txt beside the drivers says it, one entry a line:
//
//   # comment
//   {CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 04b4:8613 interface=0 pipes=01,81,02,86
//
// the interface GUID, the vendor and product id in hexadecimal, optionally the USB interface
// number (default 0) and optionally the endpoint addresses (hexadecimal) that PIPE00, PIPE01 ...
// name; without "pipes=" PIPEnn is the interface's nn-th endpoint in descriptor order.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Export.h"

struct UsbDeviceMapEntry {
    std::string interfaceGuid;  // normalised "{...}" upper case
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = 0;
    std::vector<uint8_t> pipeEndpoints;  // empty: descriptor order
};

// Parses the file's text. Lines that do not parse are skipped and counted in *badLines.
PLATFORM_API std::vector<UsbDeviceMapEntry> UsbParseDeviceMap(const std::string& text, int* badLines = nullptr);

// The file's path: <program folder>/Hardware/UsbDevices.txt.
PLATFORM_API std::string UsbDeviceMapPath();
