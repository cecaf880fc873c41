#pragma once
// libusb's asynchronous transfer calls, as the libusb backend's pipes make them. A test puts a
// stand-in in their place and opens a pipe on no device, so it reaches the backend's transfer and
// abort code without an analyzer: what is submitted, cancelled and ended, and in which order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Export.h"
#include "platform/usb/UsbDeviceMap.h"

struct libusb_transfer;
struct UsbPipe;

class ILibusbTransferCalls {
public:
    virtual ~ILibusbTransferCalls() = default;
    virtual int Submit(libusb_transfer* transfer) = 0;  // libusb_submit_transfer
    virtual int Cancel(libusb_transfer* transfer) = 0;  // libusb_cancel_transfer
    // libusb_handle_events_completed: handles events (ending transfers through their callbacks)
    // until *completed is set or an event was handled.
    virtual int HandleEvents(int* completed) = 0;
};

// Installs the calls the pipes make from now on (null: libusb's own); returns those before.
PLATFORM_API ILibusbTransferCalls* SetLibusbTransferCallsForTesting(ILibusbTransferCalls* calls);
// A libusb pipe on endpoint `endpoint` of no device, for the stand-in calls; closed with UsbClosePipe.
PLATFORM_API UsbPipe* OpenLibusbPipeForTesting(uint8_t endpoint);

// A device that a test lists on the libusb backend: enumerated under its entry's interface class
// and model, its pipes opened on no device through the entry's pipe endpoints ("pipes=" is
// required), their transfers made by the stand-in calls.
struct LibusbStandInDevice {
    std::string path;
    UsbDeviceMapEntry entry;
};
// Lists the devices in place of the present ones from now on (nullopt: libusb's own list again).
PLATFORM_API void SetLibusbDevicesForTesting(std::optional<std::vector<LibusbStandInDevice>> devices);
