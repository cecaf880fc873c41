#pragma once
// Which USB devices serve which device-interface class on Linux. The kernel offers no interface
// GUIDs, so the file Hardware/UsbDevices.txt beside the drivers says it, one entry a line:
//
//   # comment
//   {CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 04b4:8613 interface=0 pipes=01,81,02,86
//   {EE6FF835-5BAB-4B17-B0CF-23CED1B5099E} 04b4:1004 pipes=88:88,04:04,86:86,02:02
//   {77F49320-16EF-11D2-AD51-006097B514DD} 04b4:7134 model=QX7134
//
// the interface GUID, the vendor and product id (four hexadecimal digits each), optionally the USB
// interface number (default 0) and optionally the pipes: a pipe is named "PIPE%02x" of its number,
// and "pipes=" gives the endpoint address (two hexadecimal digits) of each, either in order
// (PIPE00, PIPE01, ...) or as <pipe number>:<endpoint>. Without "pipes=" PIPEnn is the interface's
// nn-th endpoint in descriptor order. Where analyzers of several models share an interface class,
// "model=" names the model a line's devices are, and each model's driver opens only those (and
// devices of lines that name no model).
//
// Fields have their full width so that a line cut short (a file truncated in the middle of an id)
// is refused rather than read as a smaller number. The file may be at most kUsbDeviceMapMaxBytes.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Export.h"

constexpr size_t kUsbDeviceMapMaxBytes = 64 * 1024;

struct UsbDeviceMapEntry {
    std::string interfaceGuid;  // normalised "{...}" upper case
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = 0;
    std::map<uint8_t, uint8_t> pipeEndpoints;  // pipe number -> endpoint address; empty: descriptor order
    std::string model;                         // empty: any model's driver may open the device
};

// Parses the file's text. Lines that do not parse are skipped and counted in *badLines.
PLATFORM_API std::vector<UsbDeviceMapEntry> UsbParseDeviceMap(const std::string& text, int* badLines = nullptr);

// The file's path: <program folder>/Hardware/UsbDevices.txt.
PLATFORM_API std::string UsbDeviceMapPath();

// The map in the file at `path`, read again only when the file changed (size, time or identity);
// empty when the file is missing, too large or unreadable.
using UsbDeviceMap = std::shared_ptr<const std::vector<UsbDeviceMapEntry>>;
PLATFORM_API UsbDeviceMap UsbLoadDeviceMap(const std::string& path);

// "PIPE07" -> 7, "PIPE88" -> 0x88: "PIPE" and two hexadecimal digits (either case).
PLATFORM_API bool UsbParsePipeName(const std::string& pipeName, uint8_t* pipeNumber);

// The endpoint address that a pipe name means for a mapped device whose interface lists
// `descriptorEndpoints` (in descriptor order); false when the name names no endpoint.
PLATFORM_API bool UsbPipeEndpoint(const UsbDeviceMapEntry& entry, const std::vector<uint8_t>& descriptorEndpoints,
                                  const std::string& pipeName, uint8_t* endpoint);
