#include "platform/testkit/SimOverLibusb.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/usb/LibusbCalls.h"
#include "platform/usb/UsbDeviceMap.h"

namespace vyn::testkit {

// Submitted transfers wait until the thread that waits for one handles events; that thread then
// makes the transfer on the model, so each model sees the transfers in the order the driver waits
// for them, from the driver's own threads.
class SimOverLibusb::Calls final : public ILibusbTransferCalls {
public:
    struct Endpoint {
        std::shared_ptr<ISimUsbDevice> model;
        std::string pipeName;
    };

    bool AddEndpoint(uint8_t address, Endpoint endpoint)
    {
        std::lock_guard guard(m_lock);
        return m_endpoints.emplace(address, std::move(endpoint)).second;
    }
    std::vector<LibusbStandInDevice> devices;

    int Submit(libusb_transfer* transfer) override
    {
        std::lock_guard guard(m_lock);
        if (!m_endpoints.count(transfer->endpoint)) return LIBUSB_ERROR_NOT_FOUND;
        m_pending.push_back(transfer);
        m_changed.notify_all();
        return LIBUSB_SUCCESS;
    }

    int Cancel(libusb_transfer* transfer) override
    {
        std::lock_guard guard(m_lock);
        if (std::find(m_pending.begin(), m_pending.end(), transfer) != m_pending.end()) {
            m_cancelled.insert(transfer);
        } else if (m_running.count(transfer)) {
            const Endpoint& endpoint = m_endpoints.at(transfer->endpoint);
            endpoint.model->AbortPipe(endpoint.pipeName);
        } else {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        m_changed.notify_all();
        return LIBUSB_SUCCESS;
    }

    // The waiting thread's own transfer (its completion flag is the transfer's user data).
    int HandleEvents(int* completed) override
    {
        std::unique_lock guard(m_lock);
        const auto mine = [&] {
            return std::find_if(m_pending.begin(), m_pending.end(),
                                [&](libusb_transfer* t) { return t->user_data == completed; });
        };
        if (!m_changed.wait_for(guard, std::chrono::milliseconds(5), [&] { return mine() != m_pending.end(); }))
            return LIBUSB_SUCCESS;
        libusb_transfer* transfer = *mine();
        std::erase(m_pending, transfer);
        if (m_cancelled.erase(transfer)) {
            transfer->status = LIBUSB_TRANSFER_CANCELLED;
            transfer->actual_length = 0;
        } else {
            const Endpoint endpoint = m_endpoints.at(transfer->endpoint);
            m_running.insert(transfer);
            guard.unlock();
            Run(*transfer, endpoint);
            guard.lock();
            m_running.erase(transfer);
        }
        guard.unlock();
        transfer->callback(transfer);
        return LIBUSB_SUCCESS;
    }

private:
    static void Run(libusb_transfer& transfer, const Endpoint& endpoint)
    {
        const UsbDirection direction = (transfer.endpoint & LIBUSB_ENDPOINT_IN) ? UsbDirection::In : UsbDirection::Out;
        DWORD moved = 0;
        const DWORD length = static_cast<DWORD>(transfer.length);
        const DWORD result =
            endpoint.model->Transfer(endpoint.pipeName, direction, transfer.buffer, length, &moved, transfer.timeout);
        transfer.actual_length = static_cast<int>(std::min(moved, length));
        transfer.status =
            StatusOf(moved > length && result == UsbError::Success ? UsbError::InsufficientBuffer : result);
    }

    static libusb_transfer_status StatusOf(DWORD result)
    {
        switch (result) {
        case UsbError::Success: return LIBUSB_TRANSFER_COMPLETED;
        case UsbError::Timeout: return LIBUSB_TRANSFER_TIMED_OUT;
        case UsbError::OperationAborted: return LIBUSB_TRANSFER_CANCELLED;
        case UsbError::DeviceNotConnected: return LIBUSB_TRANSFER_NO_DEVICE;
        case UsbError::InsufficientBuffer: return LIBUSB_TRANSFER_OVERFLOW;
        default: return LIBUSB_TRANSFER_ERROR;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint8_t, Endpoint> m_endpoints;
    std::vector<libusb_transfer*> m_pending;
    std::set<libusb_transfer*> m_cancelled;
    std::set<libusb_transfer*> m_running;
};

SimOverLibusb::SimOverLibusb() : m_calls(std::make_unique<Calls>())
{
    m_busWasActive = CSimUsbBus::Instance().IsActive();
    CSimUsbBus::Instance().SetActive(false);
    SetLibusbTransferCallsForTesting(m_calls.get());
    SetLibusbDevicesForTesting(m_calls->devices);
}

SimOverLibusb::~SimOverLibusb()
{
    SetLibusbDevicesForTesting(std::nullopt);
    SetLibusbTransferCallsForTesting(nullptr);
    CSimUsbBus::Instance().SetActive(m_busWasActive);
}

bool SimOverLibusb::Add(const std::string& deviceMapLine, std::shared_ptr<ISimUsbDevice> model)
{
    const std::vector<UsbDeviceMapEntry> entries = UsbParseDeviceMap(deviceMapLine);
    if (entries.size() != 1 || entries[0].pipeEndpoints.empty() || !model) return false;
    const UsbDeviceMapEntry& entry = entries[0];
    for (const auto& [number, address] : entry.pipeEndpoints) {
        char pipeName[8];
        std::snprintf(pipeName, sizeof pipeName, "PIPE%02x", number);
        if (!m_calls->AddEndpoint(address, {model, pipeName})) return false;
    }
    const std::string path = "usb-stand-in-" + std::to_string(m_calls->devices.size()) + "-" + entry.model;
    m_calls->devices.push_back({path, entry});
    SetLibusbDevicesForTesting(m_calls->devices);
    return true;
}

}  // namespace vyn::testkit
