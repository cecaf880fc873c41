#pragma once
// Shared between the pipe API and its two backends; not for use outside platform/usb.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/UsbPort.h"

class ISimUsbDevice;

// "{ccc0ae75-...}" and "CCC0AE75-..." both become "{CCC0AE75-...}".
std::string UsbNormaliseGuid(const std::string& guid);

// The libusb backend (UsbLibusb.cpp).
struct UsbLibusbPipe;
std::vector<std::string> LibusbEnumerate(const std::string& interfaceGuid, const std::string& model);
UsbLibusbPipe* LibusbOpenPipe(const std::string& devicePath, const std::string& pipeName, DWORD* error);
void LibusbClosePipe(UsbLibusbPipe* pipe);
DWORD LibusbTransfer(UsbLibusbPipe* pipe, UsbDirection direction, void* buffer, DWORD length, DWORD* transferred,
                     DWORD timeoutMs);
DWORD LibusbResetPipe(UsbLibusbPipe* pipe);  // clear-halt
DWORD LibusbAbortPipe(UsbLibusbPipe* pipe);  // cancels the pipe's pending transfers and waits for them
DWORD LibusbMaxPacketSize(UsbLibusbPipe* pipe);

struct UsbPipe {
    // Exactly one of the two is set.
    std::weak_ptr<ISimUsbDevice> simDevice;
    UsbLibusbPipe* libusbPipe = nullptr;
    std::string devicePath;
    std::string pipeName;
    // Simulated transfers under way on this pipe: an abort waits for them to end, as on libusb.
    std::mutex lock;
    std::condition_variable idle;
    int inFlight = 0;
};
