// The libusb backend: real analyzers. Which devices belong to an interface class comes from the
// device map (UsbDeviceMap.h); a device path names the bus, the port chain and the interface,
// so it stays the same while the analyzer stays in its socket.
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/usb/UsbDeviceMap.h"
#include "platform/usb/UsbInternal.h"

static constexpr int kMaxPortDepth = 7;  // USB allows at most seven tiers

struct UsbLibusbPipe {
    libusb_device_handle* handle = nullptr;
    int interfaceNumber = 0;
    uint8_t endpoint = 0;
};

static libusb_context* Context()
{
    static libusb_context* context = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        if (libusb_init(&context) != LIBUSB_SUCCESS) context = nullptr;
    });
    return context;
}

static std::vector<UsbDeviceMapEntry> LoadDeviceMap()
{
    std::ifstream file(UsbDeviceMapPath());
    if (!file) return {};
    std::stringstream text;
    text << file.rdbuf();
    return UsbParseDeviceMap(text.str());
}

// "usb-<bus>-<port>.<port>...-<vid>:<pid>-if<n>"
static std::string DevicePathOf(libusb_device* device, const libusb_device_descriptor& desc, int interfaceNumber)
{
    uint8_t ports[kMaxPortDepth];
    const int depth = libusb_get_port_numbers(device, ports, kMaxPortDepth);
    std::string path = "usb-" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i)
        path += (i ? "." : "") + std::to_string(ports[i]);
    char ids[32];
    std::snprintf(ids, sizeof ids, "-%04x:%04x-if%d", desc.idVendor, desc.idProduct, interfaceNumber);
    return path + ids;
}

struct PresentDevice {
    std::string path;
    libusb_device* device;
    UsbDeviceMapEntry entry;
};

// Every mapped device that is present, with one reference held on each device.
static std::vector<PresentDevice> PresentDevices(const std::string& interfaceGuid)
{
    std::vector<PresentDevice> found;
    libusb_context* context = Context();
    if (!context) return found;
    const std::string guid = interfaceGuid.empty() ? std::string() : UsbNormaliseGuid(interfaceGuid);
    const std::vector<UsbDeviceMapEntry> map = LoadDeviceMap();
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS) continue;
        for (const UsbDeviceMapEntry& entry : map) {
            if ((guid.empty() || entry.interfaceGuid == guid) && entry.vendorId == desc.idVendor &&
                entry.productId == desc.idProduct) {
                found.push_back(
                    {DevicePathOf(list[i], desc, entry.interfaceNumber), libusb_ref_device(list[i]), entry});
                break;
            }
        }
    }
    if (count >= 0) libusb_free_device_list(list, 1);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

static void Release(std::vector<PresentDevice>& devices)
{
    for (PresentDevice& d : devices)
        libusb_unref_device(d.device);
    devices.clear();
}

std::vector<std::string> LibusbEnumerate(const std::string& interfaceGuid)
{
    std::vector<PresentDevice> devices = PresentDevices(interfaceGuid);
    std::vector<std::string> paths;
    for (const PresentDevice& d : devices)
        paths.push_back(d.path);
    Release(devices);
    return paths;
}

// "PIPE07" -> 7; -1 when the name is not of that form.
static int PipeIndex(const std::string& pipeName)
{
    if (pipeName.size() < 5 || pipeName.compare(0, 4, "PIPE") != 0) return -1;
    int index = 0;
    for (size_t i = 4; i < pipeName.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(pipeName[i])) || index > 99) return -1;
        index = index * 10 + (pipeName[i] - '0');
    }
    return index;
}

static bool FindEndpoint(libusb_device* device, const UsbDeviceMapEntry& entry, int pipeIndex, uint8_t* endpoint)
{
    if (!entry.pipeEndpoints.empty()) {
        if (pipeIndex >= static_cast<int>(entry.pipeEndpoints.size())) return false;
        *endpoint = entry.pipeEndpoints[static_cast<size_t>(pipeIndex)];
        return true;
    }
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS) return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& iface = config->interface[i];
        if (iface.num_altsetting < 1 || iface.altsetting[0].bInterfaceNumber != entry.interfaceNumber) continue;
        const libusb_interface_descriptor& alt = iface.altsetting[0];
        if (pipeIndex < alt.bNumEndpoints) {
            *endpoint = alt.endpoint[pipeIndex].bEndpointAddress;
            found = true;
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}

static DWORD ErrorNumberOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_SUCCESS: return UsbError::Success;
    case LIBUSB_ERROR_TIMEOUT: return UsbError::Timeout;
    case LIBUSB_ERROR_NO_DEVICE: return UsbError::DeviceNotConnected;
    case LIBUSB_ERROR_NOT_FOUND: return UsbError::FileNotFound;
    case LIBUSB_ERROR_INTERRUPTED: return UsbError::OperationAborted;
    case LIBUSB_ERROR_OVERFLOW: return UsbError::InsufficientBuffer;
    case LIBUSB_ERROR_INVALID_PARAM: return UsbError::InvalidParameter;
    default: return UsbError::GenFailure;
    }
}

UsbLibusbPipe* LibusbOpenPipe(const std::string& devicePath, const std::string& pipeName, DWORD* error)
{
    *error = UsbError::FileNotFound;
    const int pipeIndex = PipeIndex(pipeName);
    if (pipeIndex < 0) return nullptr;
    std::vector<PresentDevice> devices = PresentDevices({});
    UsbLibusbPipe* pipe = nullptr;
    for (const PresentDevice& d : devices) {
        if (d.path != devicePath) continue;
        uint8_t endpoint = 0;
        if (!FindEndpoint(d.device, d.entry, pipeIndex, &endpoint)) break;
        libusb_device_handle* handle = nullptr;
        int rc = libusb_open(d.device, &handle);
        if (rc == LIBUSB_SUCCESS) {
            libusb_set_auto_detach_kernel_driver(handle, 1);
            rc = libusb_claim_interface(handle, d.entry.interfaceNumber);
            if (rc != LIBUSB_SUCCESS) libusb_close(handle);
        }
        if (rc != LIBUSB_SUCCESS) {
            *error = ErrorNumberOf(rc);
            break;
        }
        pipe = new UsbLibusbPipe{handle, d.entry.interfaceNumber, endpoint};
        *error = UsbError::Success;
        break;
    }
    Release(devices);
    return pipe;
}

void LibusbClosePipe(UsbLibusbPipe* pipe)
{
    libusb_release_interface(pipe->handle, pipe->interfaceNumber);
    libusb_close(pipe->handle);
    delete pipe;
}

DWORD LibusbTransfer(UsbLibusbPipe* pipe, UsbDirection direction, void* buffer, DWORD length, DWORD* transferred,
                     DWORD timeoutMs)
{
    const bool endpointIn = (pipe->endpoint & LIBUSB_ENDPOINT_IN) != 0;
    if (endpointIn != (direction == UsbDirection::In)) return UsbError::InvalidParameter;
    if (length > static_cast<DWORD>(INT32_MAX)) return UsbError::InvalidParameter;
    int done = 0;
    // The synchronous call cancels the transfer on expiry and waits for the cancellation, so
    // the buffer is free again when it returns. A time-out of 0 would mean "forever" to libusb.
    const int rc = libusb_bulk_transfer(pipe->handle, pipe->endpoint, static_cast<unsigned char*>(buffer),
                                        static_cast<int>(length), &done, timeoutMs == 0 ? 1 : timeoutMs);
    *transferred = done > 0 ? static_cast<DWORD>(done) : 0;
    return ErrorNumberOf(rc);
}

DWORD LibusbAbortPipe(UsbLibusbPipe* pipe) { return ErrorNumberOf(libusb_clear_halt(pipe->handle, pipe->endpoint)); }
