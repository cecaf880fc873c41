#include "platform/usb/UsbPort.h"

#include <cctype>

#include "platform/usb/UsbInternal.h"
#include "platform/usb/UsbSimBus.h"

std::string UsbNormaliseGuid(const std::string& guid)
{
    std::string text;
    for (char c : guid)
        if (c != '{' && c != '}' && !std::isspace(static_cast<unsigned char>(c)))
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "{" + text + "}";
}

static CSimUsbBus& SimBusAndWhetherActive(bool* active)
{
    CSimUsbBus& bus = CSimUsbBus::Instance();
    bus.AttachFromEnvironment();
    *active = bus.IsActive();
    return bus;
}

std::vector<std::string> UsbEnumerateInterfaces(const std::string& interfaceGuid)
{
    bool simulated = false;
    CSimUsbBus& bus = SimBusAndWhetherActive(&simulated);
    return simulated ? bus.Enumerate(interfaceGuid) : LibusbEnumerate(interfaceGuid);
}

bool UsbSplitPipePath(const std::string& pipePath, std::string* devicePath, std::string* pipeName)
{
    const size_t slash = pipePath.rfind('\\');
    if (slash == std::string::npos || slash == 0 || slash + 1 == pipePath.size()) return false;
    *devicePath = pipePath.substr(0, slash);
    *pipeName = pipePath.substr(slash + 1);
    return true;
}

UsbPipe* UsbOpenPipe(const std::string& pipePath, DWORD* error)
{
    DWORD ignored = 0;
    DWORD& err = error ? *error : ignored;
    std::string devicePath;
    std::string pipeName;
    if (pipePath.size() > kUsbMaxPathLength + 1 + kUsbMaxPathLength ||
        !UsbSplitPipePath(pipePath, &devicePath, &pipeName)) {
        err = UsbError::FileNotFound;
        return nullptr;
    }
    bool simulated = false;
    CSimUsbBus& bus = SimBusAndWhetherActive(&simulated);
    auto pipe = std::make_unique<UsbPipe>();
    pipe->devicePath = devicePath;
    pipe->pipeName = pipeName;
    if (simulated) {
        std::shared_ptr<ISimUsbDevice> device = bus.Find(devicePath);
        if (!device || !device->HasPipe(pipeName)) {
            err = UsbError::FileNotFound;
            return nullptr;
        }
        pipe->simDevice = device;
    } else {
        pipe->libusbPipe = LibusbOpenPipe(devicePath, pipeName, &err);
        if (!pipe->libusbPipe) return nullptr;
    }
    err = UsbError::Success;
    return pipe.release();
}

void UsbClosePipe(UsbPipe* pipe)
{
    if (!pipe) return;
    if (pipe->libusbPipe) LibusbClosePipe(pipe->libusbPipe);
    delete pipe;
}

// A model that was unplugged is gone from the bus even while a pipe still refers to it.
static std::shared_ptr<ISimUsbDevice> PluggedSimDevice(const UsbPipe* pipe)
{
    std::shared_ptr<ISimUsbDevice> device = pipe->simDevice.lock();
    if (!device || CSimUsbBus::Instance().Find(pipe->devicePath) != device) return nullptr;
    return device;
}

DWORD UsbBulkTransfer(UsbPipe* pipe, UsbDirection direction, void* buffer, DWORD length, DWORD* transferred,
                      DWORD timeoutMs)
{
    DWORD ignored = 0;
    DWORD& count = transferred ? *transferred : ignored;
    count = 0;
    if (!pipe) return UsbError::InvalidHandle;
    if (!buffer && length > 0) return UsbError::InvalidParameter;
    if (pipe->libusbPipe) return LibusbTransfer(pipe->libusbPipe, direction, buffer, length, &count, timeoutMs);
    std::shared_ptr<ISimUsbDevice> device = PluggedSimDevice(pipe);
    if (!device) return UsbError::DeviceNotConnected;
    DWORD moved = 0;
    const DWORD result =
        device->Transfer(pipe->pipeName, direction, static_cast<BYTE*>(buffer), length, &moved, timeoutMs);
    count = moved > length ? length : moved;
    return result;
}

DWORD UsbAbortPipe(UsbPipe* pipe)
{
    if (!pipe) return UsbError::InvalidHandle;
    if (pipe->libusbPipe) return LibusbAbortPipe(pipe->libusbPipe);
    std::shared_ptr<ISimUsbDevice> device = PluggedSimDevice(pipe);
    if (!device) return UsbError::DeviceNotConnected;
    device->AbortPipe(pipe->pipeName);
    return UsbError::Success;
}
