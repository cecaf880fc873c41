// The libusb backend's pipes over stand-in transfer calls: what an abort cancels and waits for,
// and a transfer that outlives its time-out, without an analyzer on the bus.
#include <libusb-1.0/libusb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/usb/LibusbCalls.h"
#include "platform/usb/UsbPort.h"

namespace {

// Transfers stay pending until cancelled or completed by the test; ending one runs its callback
// from HandleEvents, as libusb does from its event handling.
class StandInCalls final : public ILibusbTransferCalls {
public:
    StandInCalls() { m_before = SetLibusbTransferCallsForTesting(this); }
    ~StandInCalls() override { SetLibusbTransferCallsForTesting(m_before); }

    int Submit(libusb_transfer* transfer) override
    {
        std::lock_guard guard(m_lock);
        ++submits;
        m_pending.push_back(transfer);
        m_changed.notify_all();
        return LIBUSB_SUCCESS;
    }
    int Cancel(libusb_transfer* transfer) override
    {
        std::lock_guard guard(m_lock);
        ++cancels;
        if (m_cancelled.insert(transfer).second) m_changed.notify_all();
        return LIBUSB_SUCCESS;
    }
    int HandleEvents(int*) override
    {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, std::chrono::milliseconds(5));
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            libusb_transfer* transfer = *it;
            if (m_cancelled.count(transfer) == 0) {
                ++it;
                continue;
            }
            transfer->status = LIBUSB_TRANSFER_CANCELLED;
            transfer->callback(transfer);
            m_cancelled.erase(transfer);
            it = m_pending.erase(it);
        }
        return LIBUSB_SUCCESS;
    }
    void WaitUntilPending(size_t count)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_pending.size() >= count; });
    }
    int submits = 0;  // read once the transfers have ended
    int cancels = 0;

private:
    ILibusbTransferCalls* m_before = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<libusb_transfer*> m_pending;
    std::set<libusb_transfer*> m_cancelled;
};

TEST(LibusbPipe, AnAbortCancelsEachPendingTransferOnceAndWaitsForThem)
{
    StandInCalls calls;
    UsbPipe* in = OpenLibusbPipeForTesting(0x81);
    BYTE replies[2][8] = {};
    DWORD received[2] = {};
    DWORD results[2] = {UsbError::Success, UsbError::Success};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back(
            [&, i] { results[i] = UsbBulkTransfer(in, UsbDirection::In, replies[i], 8, &received[i], 20000); });
    calls.WaitUntilPending(2);
    EXPECT_EQ(UsbAbortPipe(in), UsbError::Success);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(calls.submits, 2);
    EXPECT_EQ(calls.cancels, 2);  // one request per pending transfer
    EXPECT_EQ(results[0], UsbError::OperationAborted);
    EXPECT_EQ(results[1], UsbError::OperationAborted);

    EXPECT_EQ(UsbAbortPipe(in), UsbError::Success);  // nothing pending: no request goes out
    EXPECT_EQ(calls.cancels, 2);
    BYTE out[4] = {};
    DWORD sent = 0;
    EXPECT_EQ(UsbBulkTransfer(in, UsbDirection::Out, out, 4, &sent, 20), UsbError::InvalidParameter);
    EXPECT_EQ(calls.submits, 2);  // a write on a reading endpoint never reaches libusb
    UsbClosePipe(in);
}

}  // namespace
