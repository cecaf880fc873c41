// The QXK4164's USB layer on the simulated USB bus: finding the analyzers of both interface rows,
// the pipes and their packet sizes, register exchanges in write-and-read cycles (translated for
// row 1), time-outs and an unplugged device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "FramedLink.h"
#include "Registers.h"
#include "Settings.h"
#include "UsbPipeDevice.h"
#include "drivers/sim/qxk4164/Qxk4164UsbDevice.h"
#include "platform/usb/UsbSimBus.h"

namespace {
using namespace demo;

std::string UniquePath(const char* what) { return "/sim/usb/" + std::string(what) + "-" + std::to_string(getpid()); }

// The framed protocol straight over a device's channel 1.
class CPipeExchange : public IExchange {
public:
    explicit CPipeExchange(CUsbPipeDevice& device) : device_(device) {}
    bool WriteRead(const uint8_t* out, std::size_t outLen, uint8_t* in, std::size_t inLen, uint32_t timeoutMs) override
    {
        uint32_t sent = 0, received = 0;
        return device_.WriteRead(1, out, uint32_t(outLen), &sent, in, uint32_t(inLen), &received, timeoutMs) &&
               sent == outLen && received == inLen;
    }

private:
    CUsbPipeDevice& device_;
};

struct Attached {
    std::string path;
    std::shared_ptr<sim::CQxk4164Model> model = std::make_shared<sim::CQxk4164Model>(sim::CQxk4164Model::Config{});
    Attached(const char* what, int row) : path(UniquePath(what))
    {
        EXPECT_TRUE(sim::CQxk4164UsbDevice::Attach(path, model, row));
    }
    ~Attached() { CSimUsbBus::Instance().Detach(path); }
};

TEST(DemoUsbPipes, CyclesSplitLongExchanges)
{
    struct Case {
        uint32_t outLeft, inLeft, packet;
        bool first;
        uint32_t write, read;
    } cases[] = {
        {512, 8704, 512, true, 512, 8704},         // a lane read: one cycle
        {61504, 512, 512, true, 61504, 512},       // a full image chunk fits one cycle
        {70000, 70000, 512, true, 65280, 64768},   // more out follows: one packet less is read
        {70000, 70000, 512, false, 65280, 65280},  // ... in later cycles the same size
        {70000, 512, 512, true, 65280, 0},         // no read while at most a packet is left
        {4720, 70000, 512, false, 4720, 65280},    // the last write cycle reads what it can
        {0, 100, 64, false, 0, 100},
    };
    for (const Case& c : cases) {
        const CycleSizes s = NextCycle(c.outLeft, c.inLeft, c.packet, c.first);
        EXPECT_EQ(s.write, c.write) << c.outLeft << "/" << c.inLeft;
        EXPECT_EQ(s.read, c.read) << c.outLeft << "/" << c.inLeft;
    }
    EXPECT_EQ(PipeName(0x00), "PIPE00");
    EXPECT_EQ(PipeName(0x88), "PIPE88");
}

TEST(DemoUsbPipes, BothRowsOpenAndCarryRegisterExchanges)
{
    // Row 1 attached first: the enumeration still lists row 0's analyzers first.
    Attached second("QXK4164-r1", 1), first("QXK4164-r0", 0);
    CUsbPipeDevice device;
    char paths[kMaxDevices][kPathChars] = {};
    ASSERT_EQ(device.Enumerate(paths), 2);
    EXPECT_EQ(paths[0], first.path);
    EXPECT_EQ(paths[1], second.path);
    for (const Attached* analyzer : {&second, &first}) {
        SCOPED_TRACE(analyzer->path);
        int index = 0;
        char path[kPathChars] = {};
        analyzer->path.copy(path, kPathChars - 1);
        EXPECT_EQ(device.Open(&index, path), 512u << 16 | 64) << "channel 1's packet size high, channel 0's low";
        EXPECT_EQ(index, 2);
        EXPECT_STREQ(path, analyzer->path.c_str());

        // A row-1 device takes every byte through the translation table: an untranslated
        // header would not parse there.
        CPipeExchange io(device);
        CFramedLink link(io, 512, [n = uint8_t(0)]() mutable { return n += 13; });
        uint8_t code[4] = {};
        ASSERT_EQ(link.Transact(code, kModeRead, kRegModelCode, 4), kTransactOk);
        EXPECT_EQ(code[0] | code[1] << 8 | code[2] << 16, int(kModel101));
        const uint32_t bank = EncodeControlWord(BankPattern(kRegGroup1Lane0));
        uint8_t word[3] = {uint8_t(bank), uint8_t(bank >> 8), uint8_t(bank >> 16)};
        ASSERT_EQ(link.Transact(word, 0x0A, kRegControlWord, 3), kTransactOk);
        std::vector<uint8_t> lane(8192);
        ASSERT_EQ(link.Transact(lane.data(), kModeReadAux, kRegGroup1Lane0, lane.size()), kTransactOk);
        EXPECT_EQ(lane[5], uint8_t(analyzer->model->group1[5])) << "8,192 data bytes and the status block";
        AnalyzerInfo info;
        EXPECT_EQ(link.QueryDeviceInfo(info), kInfoOk);
        EXPECT_EQ(analyzer->model->exchanges, 4) << "the device of that path answered";
    }
    device.Close();
    EXPECT_FALSE(device.IsOpen());
}

TEST(DemoUsbPipes, TimeoutsAndAnUnpluggedDeviceFail)
{
    Attached analyzer("QXK4164-gone", 0);
    CUsbPipeDevice device;
    int index = 0;
    char path[kPathChars] = {};
    analyzer.path.copy(path, kPathChars - 1);
    ASSERT_NE(device.Open(&index, path), 0u);

    uint8_t buffer[512];
    uint32_t count = 0;
    EXPECT_FALSE(device.Read(1, buffer, sizeof buffer, &count, 5)) << "nothing pending";
    EXPECT_EQ(device.LastResult(), UsbError::Timeout);
    EXPECT_TRUE(device.Write(0, buffer, 64, &count, 5));
    EXPECT_EQ(count, 64u);
    EXPECT_FALSE(device.Read(2, buffer, sizeof buffer, &count, 5)) << "no channel 2";

    CSimUsbBus::Instance().Detach(analyzer.path);
    uint8_t in[512];
    uint32_t sent = 0, received = 0;
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_FALSE(device.WriteRead(1, buffer, sizeof buffer, &sent, in, sizeof in, &received, 50));
    EXPECT_FALSE(device.IsOpen()) << "closed, and not opened again while unplugged";

    ASSERT_TRUE(sim::CQxk4164UsbDevice::Attach(analyzer.path, analyzer.model, 0));
    EXPECT_NE(device.Open(&index, path), 0u) << "plugged in again";
}

// Four pipes of row 0 whose output pipe fails the transfer numbered `failAt` and takes the others.
class FlakyOutput : public ISimUsbDevice {
public:
    bool HasPipe(const std::string& name) const override
    {
        return name == "PIPE00" || name == "PIPE01" || name == "PIPE02" || name == "PIPE03";
    }
    DWORD Transfer(const std::string& name, UsbDirection, BYTE*, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override
    {
        *transferred = 0;
        if (name == "PIPE02") {
            // Nothing ever comes back: the read ends by its time-out or an abort.
            std::unique_lock guard(lock);
            aborted.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return aborts > 0; });
            return aborts > 0 ? UsbError::OperationAborted : UsbError::Timeout;
        }
        if (name != "PIPE03") return UsbError::Timeout;
        if (writes++ == failAt) return UsbError::GenFailure;
        *transferred = length;
        return UsbError::Success;
    }
    void AbortPipe(const std::string& name) override
    {
        std::lock_guard guard(lock);
        if (name == "PIPE02") ++aborts;
        aborted.notify_all();
    }
    int failAt = 0;
    std::atomic<int> writes{0};
    std::mutex lock;
    std::condition_variable aborted;
    int aborts = 0;
};

TEST(DemoUsbPipes, AFailedTransferEndsTheWriteAndAbortsTheRead)
{
    const std::string path = UniquePath("QXK4164-flaky");
    auto flaky = std::make_shared<FlakyOutput>();
    ASSERT_TRUE(CSimUsbBus::Instance().Attach(kInterfaceRows[0].guid, path, flaky));
    CUsbPipeDevice device;
    int index = 0;
    char name[kPathChars] = {};
    path.copy(name, kPathChars - 1);
    ASSERT_NE(device.Open(&index, name), 0u);

    // The first of three pieces fails: no later piece goes out, and the write is not reported
    // as done on the strength of the last piece.
    std::vector<uint8_t> data(3 * kPipePieceBytes);
    uint32_t count = 0;
    EXPECT_FALSE(device.Write(1, data.data(), uint32_t(data.size()), &count, 50));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(flaky->writes, 1);
    EXPECT_EQ(device.LastResult(), UsbError::GenFailure);
    flaky->failAt = -1;
    EXPECT_TRUE(device.Write(1, data.data(), uint32_t(data.size()), &count, 50));
    EXPECT_EQ(count, data.size());
    EXPECT_EQ(flaky->writes, 4) << "pieces of 8,192 bytes";

    // A register exchange whose request fails to go out does not wait out its read's time-out.
    flaky->failAt = flaky->writes;
    uint8_t request[512] = {}, answer[512];
    uint32_t sent = 0, received = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.WriteRead(1, request, sizeof request, &sent, answer, sizeof answer, &received, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the pending read was aborted";
    EXPECT_EQ(received, 0u);
    CSimUsbBus::Instance().Detach(path);
}

}  // namespace
