// The libusb backend's pipes over stand-in transfer calls: what an abort cancels and waits for,
// and a transfer that outlives its time-out, without an analyzer on the bus.
#include <libusb-1.0/libusb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/testkit/SimOverLibusb.h"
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

namespace {

// A model put on the libusb backend as tests of drivers use it: listed under its line's class and
// model, its pipes opened through the line's endpoints, its transfers run on the model.
class RecordingModel final : public ISimUsbDevice {
public:
    bool HasPipe(const std::string& name) const override { return name == "PIPE00" || name == "PIPE01"; }
    DWORD Transfer(const std::string& name, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD) override
    {
        std::lock_guard guard(m_lock);
        calls.push_back(name + (direction == UsbDirection::In ? " in" : " out"));
        if (direction == UsbDirection::Out) m_last.assign(buffer, buffer + length);
        const DWORD moved = direction == UsbDirection::Out ? length : static_cast<DWORD>(m_last.size());
        if (direction == UsbDirection::In) std::copy_n(m_last.begin(), std::min(moved, length), buffer);
        *transferred = moved;
        return moved > length ? UsbError::InsufficientBuffer : UsbError::Success;
    }
    std::vector<std::string> calls;

private:
    std::mutex m_lock;
    std::vector<BYTE> m_last;
};

TEST(LibusbPipe, AModelOnTheLibusbBackendAnswersThroughItsEndpoints)
{
    const char* guid = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";
    auto model = std::make_shared<RecordingModel>();
    std::vector<std::string> paths;
    {
        vyn::testkit::SimOverLibusb usb;
        EXPECT_FALSE(UsbUsesSimulatedBus());
        EXPECT_FALSE(usb.Add(std::string(guid) + " 0000:0001 model=QX5532", model));  // no endpoints named
        ASSERT_TRUE(usb.Add(std::string(guid) + " 0000:0001 model=QX5532 pipes=81,01", model));
        EXPECT_FALSE(usb.Add(std::string(guid) + " 0000:0002 model=QX5632 pipes=81,02", model));  // 0x81 is taken
        paths = UsbEnumerateInterfaces(guid, "QX5532");
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(UsbEnumerateInterfaces(guid, "QX5632").empty());
        DWORD error = 0;
        UsbPipe* out = UsbOpenPipe(paths[0] + "\\PIPE01", &error);
        UsbPipe* in = UsbOpenPipe(paths[0] + "\\PIPE00", &error);
        ASSERT_NE(out, nullptr);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(UsbOpenPipe(paths[0] + "\\PIPE02", &error), nullptr);
        EXPECT_EQ(error, UsbError::FileNotFound);
        BYTE sent[3] = {1, 2, 3};
        BYTE reply[2] = {};
        DWORD moved = 0;
        EXPECT_EQ(UsbBulkTransfer(out, UsbDirection::Out, sent, 3, &moved, 100), UsbError::Success);
        EXPECT_EQ(moved, 3u);
        EXPECT_EQ(UsbBulkTransfer(in, UsbDirection::In, reply, 2, &moved, 100), UsbError::InsufficientBuffer);
        EXPECT_EQ(UsbBulkTransfer(in, UsbDirection::Out, sent, 3, &moved, 100), UsbError::InvalidParameter);
        EXPECT_EQ(UsbGetMaxPacketSize(in), 512u);
        EXPECT_EQ(UsbResetPipe(in), UsbError::Success);
        UsbClosePipe(out);
        UsbClosePipe(in);
    }
    EXPECT_EQ(model->calls, (std::vector<std::string>{"PIPE01 out", "PIPE00 in"}));
    DWORD error = 0;
    EXPECT_EQ(UsbOpenPipe(paths[0] + "\\PIPE00", &error), nullptr);  // gone with the object
}

}  // namespace
