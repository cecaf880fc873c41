/*
 * Routes pipe calls to the simulated bus or to libusb and reports the outcome as UsbError numbers.
 * Opening a pipe picks the backend and records it in the UsbPipe: a set libusbPipe means libusb,
 * otherwise simDevice refers to a model on the bus. Later calls follow that record and do not ask
 * again whether the bus is active. On simulated pipes, lock, inFlight and idle let an abort wait
 * for transfers running in other threads.
 */
#include "platform/usb/UsbPort.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/core/Trace.h"
#include "platform/usb/UsbInternal.h"
#include "platform/usb/UsbSimBus.h"

// Gives a GUID one spelling, so that the bus can compare plain strings: "ab-12" and "{AB-12} "
// both become "{AB-12}". The digits and dashes are not checked, and empty text gives "{}".
std::string UsbNormaliseGuid(const std::string& guid)
{
    std::string text;
    for (char c : guid)
        if (c != '{' && c != '}' && !std::isspace(static_cast<unsigned char>(c)))
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "{" + text + "}";
}

// How long an abort waits for the cancelled transfers to end.
static constexpr int kAbortWaitMs = 5000;

static CSimUsbBus& SimBusAndWhetherActive(bool* active)
{
    CSimUsbBus& bus = CSimUsbBus::Instance();
    // Has to come before IsActive: the first call may find models named in the environment, and
    // that makes the bus active.
    bus.AttachFromEnvironment();
    *active = bus.IsActive();
    return bus;
}

std::vector<std::string> UsbEnumerateInterfaces(const std::string& interfaceGuid, const std::string& model)
{
    bool simulated = false;
    CSimUsbBus& bus = SimBusAndWhetherActive(&simulated);
    // An active bus without a matching model gives an empty list; libusb is not asked as a second
    // choice.
    return simulated ? bus.Enumerate(interfaceGuid, model) : LibusbEnumerate(interfaceGuid, model);
}

bool UsbUsesSimulatedBus()
{
    bool simulated = false;
    SimBusAndWhetherActive(&simulated);
    return simulated;
}

bool UsbIsModelName(const std::string& name)
{
    constexpr size_t kMaxModelName = 31;
    return !name.empty() && name.size() <= kMaxModelName && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

bool UsbSplitPipePath(const std::string& pipePath, std::string* devicePath, std::string* pipeName)
{
    const size_t slash = pipePath.rfind('\\');
    // "dev\PIPE01" gives "dev" and "PIPE01". "\PIPE01" and "dev\" are refused because one part
    // would be empty, and the outputs then stay untouched.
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
        VYN_TRACE("usb", "\"%.300s\" is not \"<device path>\\<pipe name>\"", pipePath.c_str());
        err = UsbError::FileNotFound;
        return nullptr;
    }
    bool simulated = false;
    CSimUsbBus& bus = SimBusAndWhetherActive(&simulated);
    // The unique_ptr frees the pipe on the early returns below; release() at the end hands it to
    // the caller, who ends it with UsbClosePipe.
    auto pipe = std::make_unique<UsbPipe>();
    pipe->devicePath = devicePath;
    pipe->pipeName = pipeName;
    if (simulated) {
        std::shared_ptr<ISimUsbDevice> device = bus.Find(devicePath);
        if (!device || !device->HasPipe(pipeName)) {
            VYN_TRACE("usb", "%s: %s", pipePath.c_str(),
                      device ? "the simulated device has no such pipe" : "no simulated device at that path");
            err = UsbError::FileNotFound;
            return nullptr;
        }
        // The pipe does not own the model; PluggedSimDevice locks this reference anew for an
        // operation.
        pipe->simDevice = device;
    } else {
        pipe->libusbPipe = LibusbOpenPipe(devicePath, pipeName, &err);
        if (!pipe->libusbPipe) return nullptr;
    }
    err = UsbError::Success;
    return pipe.release();
}

// Null is accepted. No other thread may still be inside a call on the pipe, since its lock and
// counter are deleted with it.
void UsbClosePipe(UsbPipe* pipe)
{
    if (!pipe) return;
    if (pipe->libusbPipe) LibusbClosePipe(pipe->libusbPipe);
    delete pipe;
}

// A model that was unplugged is gone from the bus even while a pipe still refers to it.
static std::shared_ptr<ISimUsbDevice> PluggedSimDevice(const UsbPipe* pipe, const char* operation)
{
    std::shared_ptr<ISimUsbDevice> device = pipe->simDevice.lock();
    // Comparing the pointers also catches a different model attached later at the same path: the
    // old pipe stays disconnected and does not move over to the new one.
    if (!device || CSimUsbBus::Instance().Find(pipe->devicePath) != device) {
        VYN_TRACE("usb", "%s\\%s: %s refused, the simulated device was unplugged", pipe->devicePath.c_str(),
                  pipe->pipeName.c_str(), operation);
        return nullptr;
    }
    return device;
}

DWORD UsbBulkTransfer(UsbPipe* pipe, UsbDirection direction, void* buffer, DWORD length, DWORD* transferred,
                      DWORD timeoutMs)
{
    DWORD ignored = 0;
    DWORD& count = transferred ? *transferred : ignored;
    count = 0;
    if (!pipe) {
        VYN_TRACE("usb", "transfer on no pipe");
        return UsbError::InvalidHandle;
    }
    if (!buffer && length > 0) {
        VYN_TRACE("usb", "%s\\%s: transfer of %u bytes without a buffer", pipe->devicePath.c_str(),
                  pipe->pipeName.c_str(), length);
        return UsbError::InvalidParameter;
    }
    if (pipe->libusbPipe) return LibusbTransfer(pipe->libusbPipe, direction, buffer, length, &count, timeoutMs);
    std::shared_ptr<ISimUsbDevice> device = PluggedSimDevice(pipe, "transfer");
    if (!device) return UsbError::DeviceNotConnected;
    DWORD moved = 0;
    {
        std::lock_guard guard(pipe->lock);
        // Counted under the lock, which is then released for the transfer itself, so that an abort
        // or a second transfer on this pipe can get in meanwhile.
        ++pipe->inFlight;
    }
    DWORD result = device->Transfer(pipe->pipeName, direction, static_cast<BYTE*>(buffer), length, &moved, timeoutMs);
    {
        std::lock_guard guard(pipe->lock);
        --pipe->inFlight;
        pipe->idle.notify_all();
    }
    if (moved > length && result == UsbError::Success) result = UsbError::InsufficientBuffer;  // as libusb's overflow
    // A model may report more than fits: with length 2 and moved 3, the caller gets
    // InsufficientBuffer and a count of 2.
    count = moved > length ? length : moved;
    if (result != UsbError::Success) {
        VYN_TRACE("usb", "%s\\%s: simulated %s of %u bytes failed with error %u after %u bytes",
                  pipe->devicePath.c_str(), pipe->pipeName.c_str(), direction == UsbDirection::In ? "read" : "write",
                  length, result, count);
    }
    return result;
}

DWORD UsbAbortPipe(UsbPipe* pipe)
{
    if (!pipe) return UsbError::InvalidHandle;
    if (pipe->libusbPipe) return LibusbAbortPipe(pipe->libusbPipe);
    std::shared_ptr<ISimUsbDevice> device = PluggedSimDevice(pipe, "abort");
    if (!device) return UsbError::DeviceNotConnected;
    // Held from the check of inFlight through AbortPipe, so no further transfer can be counted in
    // between. A model's AbortPipe must therefore not start or abort transfers on this same pipe.
    std::unique_lock guard(pipe->lock);
    if (pipe->inFlight == 0) return UsbError::Success;  // nothing pending: nothing to cancel
    device->AbortPipe(pipe->pipeName);
    // wait_for gives up the lock while it sleeps, which lets ending transfers lower inFlight and
    // signal idle.
    if (!pipe->idle.wait_for(guard, std::chrono::milliseconds(kAbortWaitMs), [&] { return pipe->inFlight == 0; }))
        VYN_TRACE("usb", "%s\\%s: a simulated transfer did not end after its abort", pipe->devicePath.c_str(),
                  pipe->pipeName.c_str());
    return UsbError::Success;
}

DWORD UsbResetPipe(UsbPipe* pipe)
{
    if (!pipe) return UsbError::InvalidHandle;
    if (pipe->libusbPipe) return LibusbResetPipe(pipe->libusbPipe);
    std::shared_ptr<ISimUsbDevice> device = PluggedSimDevice(pipe, "reset");
    if (!device) return UsbError::DeviceNotConnected;
    return device->ResetPipe(pipe->pipeName);
}

DWORD UsbGetMaxPacketSize(UsbPipe* pipe)
{
    if (!pipe) return 0;
    if (pipe->libusbPipe) return LibusbMaxPacketSize(pipe->libusbPipe);
    std::shared_ptr<ISimUsbDevice> device = PluggedSimDevice(pipe, "packet size");
    return device ? device->MaxPacketSize(pipe->pipeName) : 0;
}
