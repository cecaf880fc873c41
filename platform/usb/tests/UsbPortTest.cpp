/*
 * Checks the USB port functions against simulated devices, and the device map parser against text
 * and temporary files. Small device models are attached to the one shared CSimUsbBus under a path,
 * pipes are opened as path plus pipe name, and transfers, aborts and resets on them reach the
 * model. The models keep the bytes, stalls or waits that a test then observes through the port
 * functions. Tests that attach models use a fixture that empties the bus afterwards, since its
 * contents would otherwise carry over to the next test. The map tests need no bus, and the last
 * test switches the simulated bus off.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/core/Trace.h"
#include "platform/testkit/TempFolder.h"
#include "platform/usb/UsbDeviceMap.h"
#include "platform/usb/UsbSimBus.h"

namespace {

// Written with braces and in upper case, the form the map parser gives back, so parsed entries can
// be compared with it directly.
const char* const kGuid = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";

// Echoes what was written on PIPE01 back on PIPE00; PIPE02 never answers.
class EchoDevice : public ISimUsbDevice {
public:
    bool HasPipe(const std::string& name) const override
    {
        return name == "PIPE00" || name == "PIPE01" || name == "PIPE02";
    }
    DWORD Transfer(const std::string& name, UsbDirection dir, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD) override
    {
        // Leaves *transferred alone, so the 0 a caller sees after this timeout has to come from
        // UsbBulkTransfer itself.
        if (name == "PIPE02") return UsbError::Timeout;
        if (dir == UsbDirection::Out) {
            // Each write replaces the one before; a read does not consume it, so a second read
            // would return the same bytes.
            m_last.assign(buffer, buffer + length);
            *transferred = length;
        } else {
            // A reply is cut to the buffer: after a 4-byte write, a read of 8 gives 4 bytes and a
            // read of 2 would give 2.
            const DWORD n = std::min<DWORD>(length, static_cast<DWORD>(m_last.size()));
            std::memcpy(buffer, m_last.data(), n);
            *transferred = n;
        }
        return UsbError::Success;
    }

private:
    // Not guarded by a lock, so this model suits tests that transfer from one thread.
    std::vector<BYTE> m_last;
};

class SimBusTest : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT leaves the test body early. A path left on the bus would make
    // the next test's Attach of the same path fail.
    void TearDown() override { CSimUsbBus::Instance().DetachAll(); }
};

TEST_F(SimBusTest, EnumeratesByGuidInPathOrder)
{
    CSimUsbBus& bus = CSimUsbBus::Instance();
    // Attached before "sim-a", so the sorted list expected below cannot come from the order of
    // attaching.
    ASSERT_TRUE(bus.Attach(kGuid, "sim-b", std::make_shared<EchoDevice>()));
    EXPECT_TRUE(UsbUsesSimulatedBus());  // what the pipes carry reaches a model
    // The same class as kGuid in lower case and without braces: both spellings must match.
    ASSERT_TRUE(bus.Attach("ccc0ae75-d46f-4065-9aff-a03c014c3d61", "sim-a", std::make_shared<EchoDevice>()));
    // Another interface class, which must stay out of the list for kGuid.
    ASSERT_TRUE(bus.Attach("{77F49320-16EF-11D2-AD51-006097B514DD}", "sim-c", std::make_shared<EchoDevice>()));
    EXPECT_FALSE(bus.Attach(kGuid, "sim-a", std::make_shared<EchoDevice>()));  // path taken
    EXPECT_EQ(UsbEnumerateInterfaces(kGuid), (std::vector<std::string>{"sim-a", "sim-b"}));
    EXPECT_TRUE(UsbEnumerateInterfaces("{00000000-0000-0000-0000-000000000000}").empty());
}

// Models that share an interface class: a model's driver sees its own devices and those that name
// no model, never another model's.
TEST_F(SimBusTest, EnumeratesByModelWhenAsked)
{
    CSimUsbBus& bus = CSimUsbBus::Instance();
    ASSERT_TRUE(bus.Attach(kGuid, "sim-QX4124-0", std::make_shared<EchoDevice>(), "QX4124"));
    ASSERT_TRUE(bus.Attach(kGuid, "sim-QX7134-0", std::make_shared<EchoDevice>(), "QX7134"));
    ASSERT_TRUE(bus.Attach(kGuid, "sim-any", std::make_shared<EchoDevice>()));
    using Paths = std::vector<std::string>;
    // Upper-case letters sort before lower-case ones, so "sim-QX..." comes ahead of "sim-any".
    EXPECT_EQ(UsbEnumerateInterfaces(kGuid, "QX7134"), (Paths{"sim-QX7134-0", "sim-any"}));
    EXPECT_EQ(UsbEnumerateInterfaces(kGuid, "QX4124"), (Paths{"sim-QX4124-0", "sim-any"}));
    // With no model asked for, devices of every model are listed, along with the one that names
    // none.
    EXPECT_EQ(UsbEnumerateInterfaces(kGuid), (Paths{"sim-QX4124-0", "sim-QX7134-0", "sim-any"}));
}

TEST_F(SimBusTest, TransfersTimeOutAndUnplug)
{
    CSimUsbBus::Instance().Attach(kGuid, "sim-a", std::make_shared<EchoDevice>());
    DWORD error = 0;
    // The device is there but its HasPipe refuses the name; the caller gets a null pipe and
    // FileNotFound.
    EXPECT_EQ(UsbOpenPipe("sim-a\\PIPE09", &error), nullptr);
    EXPECT_EQ(error, UsbError::FileNotFound);
    EXPECT_EQ(UsbOpenPipe("nowhere\\PIPE01", &error), nullptr);
    UsbPipe* out = UsbOpenPipe("sim-a\\PIPE01", &error);
    UsbPipe* in = UsbOpenPipe("sim-a\\PIPE00", &error);
    UsbPipe* mute = UsbOpenPipe("sim-a\\PIPE02", &error);
    ASSERT_TRUE(out && in && mute);

    BYTE packet[4] = {1, 2, 3, 4};
    BYTE reply[8] = {};
    // A value no transfer here produces, so a count that was never written shows up.
    DWORD n = 99;
    EXPECT_EQ(UsbBulkTransfer(out, UsbDirection::Out, packet, 4, &n, 1000), UsbError::Success);
    EXPECT_EQ(n, 4u);
    // Asking for 8 bytes and getting 4 is a success; the count alone tells the caller how much of
    // the buffer is filled.
    EXPECT_EQ(UsbBulkTransfer(in, UsbDirection::In, reply, 8, &n, 1000), UsbError::Success);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(reply[3], 4);
    EXPECT_EQ(UsbBulkTransfer(mute, UsbDirection::In, reply, 8, &n, 10), UsbError::Timeout);
    // n still held 4 from the read before, so a failed transfer must clear the count.
    EXPECT_EQ(n, 0u);

    // Unplugs while the pipes are open. The handles stay usable: calls on them report
    // DeviceNotConnected, and they still have to be closed.
    CSimUsbBus::Instance().Detach("sim-a");
    EXPECT_EQ(UsbBulkTransfer(out, UsbDirection::Out, packet, 4, &n, 1000), UsbError::DeviceNotConnected);
    EXPECT_EQ(UsbAbortPipe(in), UsbError::DeviceNotConnected);
    UsbClosePipe(out);
    UsbClosePipe(in);
    UsbClosePipe(mute);
    EXPECT_EQ(UsbBulkTransfer(nullptr, UsbDirection::Out, packet, 4, &n, 1000), UsbError::InvalidHandle);
}

TEST(UsbDeviceMap, ParsesEntriesAndSkipsBadLines)
{
    const std::string text =
        "# analyzers\n"
        "{ccc0ae75-d46f-4065-9aff-a03c014c3d61} 04b4:8613\n"
        "CCC0AE75-D46F-4065-9AFF-A03C014C3D61 1234:abcd interface=1 pipes=01,81,02,86 # tail\n"
        "\n"
        "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 12345:0001\n"  // vendor id too long
        "{CCC0AE75-D46F-4065-9AFF} 1234:0001\n"                // short GUID
        "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 1234:0001 pipes=1ff\n"
        "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 1234:0001 speed=9\n"
        "{EE6FF835-5BAB-4B17-B0CF-23CED1B5099E} 04b4:1004 pipes=88:88,04:04,86:86,02:02\r\n"
        "{77F49320-16EF-11D2-AD51-006097B514DD} 04b4:7134 model=QX7134\n"
        "{77F49320-16EF-11D2-AD51-006097B514DD} 04b4:7135 model=QX/7134\n"  // not a model name
        "{77F49320-16EF-11D2-AD51-006097B514DD} 04b4:7136 model=\n";
    // Six lines are refused: the long vendor id, the short GUID, the endpoint 1ff, the unknown key
    // speed, and the two bad model names. Comment and blank lines are skipped without being
    // counted.
    int bad = 0;
    const auto entries = UsbParseDeviceMap(text, &bad);
    EXPECT_EQ(bad, 6);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3].model, "QX7134");
    EXPECT_EQ(entries[0].model, "");
    // The line had the GUID in lower case; the parser brings it to one form.
    EXPECT_EQ(entries[0].interfaceGuid, kGuid);
    EXPECT_EQ(entries[0].vendorId, 0x04b4);
    EXPECT_EQ(entries[0].productId, 0x8613);
    // The interface number is 0 when the line does not give one.
    EXPECT_EQ(entries[0].interfaceNumber, 0);
    EXPECT_TRUE(entries[0].pipeEndpoints.empty());
    EXPECT_EQ(entries[1].interfaceNumber, 1);
    // A plain list numbers the pipes by position: 01,81,02,86 makes pipe 0 endpoint 0x01 and pipe
    // 3 endpoint 0x86.
    EXPECT_EQ(entries[1].pipeEndpoints, (std::map<uint8_t, uint8_t>{{0, 0x01}, {1, 0x81}, {2, 0x02}, {3, 0x86}}));
    // Pairs give pipe:endpoint explicitly, so pipe numbers may have gaps. This line also ends in
    // CR LF, which must not spoil its last pair.
    EXPECT_EQ(entries[2].pipeEndpoints, (std::map<uint8_t, uint8_t>{{0x88, 0x88}, {4, 4}, {0x86, 0x86}, {2, 2}}));
}

TEST(UsbDeviceMap, DamagedLinesAreRefusedNotReadAsOtherNumbers)
{
    const std::string guid = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} ";
    // The strings with a NUL are built with an explicit length of 10, as they would otherwise end
    // at the NUL. "78" is a literal of its own because \0 followed by 7 would be read as one octal
    // escape.
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"NUL inside the ids", guid + std::string("1234:56\0"
                                                  "78",
                                                  10)},
        {"NUL after the ids", guid + std::string("1234:5678\0", 10)},
        {"product id cut short", guid + "1234:567"},
        {"vendor id cut short", guid + "123:5678"},
        {"endpoint cut short", guid + "1234:5678 pipes=01,8"},
        {"pipe number cut short", guid + "1234:5678 pipes=8:88"},
        {"pipe named twice", guid + "1234:5678 pipes=01:81,01:02"},
        {"other control character", guid + "1234:5678\x01"},
    };
    for (const auto& c : cases) {
        // Starts from 0 for each case, so a line must be both dropped and counted exactly once.
        int bad = 0;
        EXPECT_TRUE(UsbParseDeviceMap(c.line, &bad).empty()) << c.name;
        EXPECT_EQ(bad, 1) << c.name;
    }
}

TEST(UsbDeviceMap, FileIsReadOncePerChangeAndRefusedWhenTooLarge)
{
    vyn::testkit::TempFolder folder;
    const std::string path = folder / "UsbDevices.txt";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next load. Binary mode keeps the newlines as given.
    const auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
    write("{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 1234:5678\n");
    const UsbDeviceMap first = UsbLoadDeviceMap(path);
    ASSERT_EQ(first->size(), 1u);
    // Compares the map handles, not the entries: an equal map that was read again would fail here.
    EXPECT_EQ(UsbLoadDeviceMap(path), first);  // unchanged: the same map, not read again

    write("{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 1234:5678\n{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} abcd:0001\n");
    const UsbDeviceMap second = UsbLoadDeviceMap(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), 2u);

    // The comment line alone uses up the size limit. The valid entry after it would give a map of
    // one if the loader read the whole file.
    write(std::string(kUsbDeviceMapMaxBytes, '#') + "\n{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 1234:5678\n");
    // A refused or missing file gives an empty map, not a null one, so callers can use the result
    // without a check.
    EXPECT_TRUE(UsbLoadDeviceMap(path)->empty());
    EXPECT_TRUE(UsbLoadDeviceMap(folder / "missing.txt")->empty());
}

TEST(UsbDeviceMap, PipeNamesAreHexadecimalAndMapToEndpoints)
{
    // The digits are hexadecimal in either case, exactly two of them, so PIPE10 is 16. The prefix
    // must be in upper case.
    const struct {
        const char* name;
        bool valid;
        int number;
    } names[] = {{"PIPE00", true, 0},  {"PIPE0a", true, 10}, {"PIPE0A", true, 10},  {"PIPE88", true, 0x88},
                 {"PIPE10", true, 16}, {"PIPE1", false, 0},  {"PIPE001", false, 0}, {"PIPEzz", false, 0},
                 {"pipe01", false, 0}, {"", false, 0}};
    for (const auto& n : names) {
        uint8_t number = 0xEE;
        EXPECT_EQ(UsbParsePipeName(n.name, &number), n.valid) << n.name;
        if (n.valid) {
            EXPECT_EQ(number, n.number) << n.name;
        }
    }

    UsbDeviceMapEntry inOrder;  // no "pipes=": descriptor order
    UsbDeviceMapEntry named;
    named.pipeEndpoints = {{0x88, 0x88}, {0x04, 0x04}, {0x86, 0x86}, {0x02, 0x02}};
    // Without a pipe list the number is an index into this: PIPE03 is the fourth endpoint, 0x02,
    // and PIPE04 is past the end.
    const std::vector<uint8_t> descriptor = {0x81, 0x01, 0x82, 0x02};
    // A pipe list replaces the descriptor order altogether: PIPE00 has no endpoint in the named
    // entry although the descriptor has a first one.
    const struct {
        const UsbDeviceMapEntry* entry;
        const char* pipe;
        int endpoint;  // -1: no endpoint
    } map[] = {{&inOrder, "PIPE00", 0x81}, {&inOrder, "PIPE03", 0x02}, {&inOrder, "PIPE04", -1},
               {&named, "PIPE88", 0x88},   {&named, "PIPE86", 0x86},   {&named, "PIPE00", -1}};
    for (const auto& m : map) {
        uint8_t endpoint = 0;
        const bool found = UsbPipeEndpoint(*m.entry, descriptor, m.pipe, &endpoint);
        EXPECT_EQ(found, m.endpoint >= 0) << m.pipe;
        if (found) {
            EXPECT_EQ(endpoint, m.endpoint) << m.pipe;
        }
    }
}

// A read on PIPE00 waits until a write on PIPE01 gives it something; the pipe with a stall
// (PIPE02) fails until it is reset.
class LoopbackDevice : public ISimUsbDevice {
public:
    bool HasPipe(const std::string& name) const override
    {
        return name == "PIPE00" || name == "PIPE01" || name == "PIPE02";
    }
    DWORD Transfer(const std::string& name, UsbDirection dir, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override
    {
        // Held for the whole transfer except while wait_for sleeps, which releases it. That is
        // what lets a write in while a read is waiting.
        std::unique_lock guard(m_lock);
        if (name == "PIPE02") return m_stalled ? UsbError::GenFailure : UsbError::Success;
        if (dir == UsbDirection::Out) {
            m_data.assign(buffer, buffer + length);
            *transferred = length;
            m_changed.notify_all();
            return UsbError::Success;
        }
        // The condition is tested before sleeping, so bytes written before the read began are
        // returned at once. Testing it again on each wake-up also covers spurious ones.
        if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !m_data.empty(); }))
            return UsbError::Timeout;
        const DWORD n = std::min<DWORD>(length, static_cast<DWORD>(m_data.size()));
        std::memcpy(buffer, m_data.data(), n);
        *transferred = n;
        return UsbError::Success;
    }
    DWORD ResetPipe(const std::string& name) override
    {
        std::lock_guard guard(m_lock);
        if (name == "PIPE02") m_stalled = false;
        return UsbError::Success;
    }
    // Differs between the pipes, so a test can tell that the size asked for belongs to the pipe
    // opened.
    DWORD MaxPacketSize(const std::string& name) const override { return name == "PIPE00" ? 64 : 512; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<BYTE> m_data;
    bool m_stalled = true;
};

TEST_F(SimBusTest, AReadAndAWriteRunAtOnceOnOneDevice)
{
    CSimUsbBus::Instance().Attach(kGuid, "sim-a", std::make_shared<LoopbackDevice>());
    DWORD error = 0;
    UsbPipe* in = UsbOpenPipe("sim-a\\PIPE00", &error);
    UsbPipe* out = UsbOpenPipe("sim-a\\PIPE01", &error);
    ASSERT_TRUE(in && out);
    BYTE reply[8] = {};
    DWORD received = 0;
    // Starts as a failure, so Success can only come from the read itself.
    DWORD readResult = UsbError::GenFailure;
    std::thread reader([&] { readResult = UsbBulkTransfer(in, UsbDirection::In, reply, 8, &received, 10000); });
    BYTE packet[3] = {7, 8, 9};
    DWORD sent = 0;
    EXPECT_EQ(UsbBulkTransfer(out, UsbDirection::Out, packet, 3, &sent, 1000), UsbError::Success);
    // Joining also makes the thread's results and the reply buffer safe to read from here on.
    reader.join();  // the read was pending while the write went out, and got its bytes
    EXPECT_EQ(readResult, UsbError::Success);
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(reply[2], 9);
    EXPECT_EQ(UsbGetMaxPacketSize(in), 64u);
    EXPECT_EQ(UsbGetMaxPacketSize(out), 512u);
    EXPECT_EQ(UsbGetMaxPacketSize(nullptr), 0u);
    UsbClosePipe(in);
    UsbClosePipe(out);
}

TEST_F(SimBusTest, ResetClearsAStalledPipeAndFailuresSayWhy)
{
    CSimUsbBus::Instance().Attach(kGuid, "sim-a", std::make_shared<LoopbackDevice>());
    std::vector<std::string> lines;
    // The sink refers to the local vector, so it has to be removed before the test ends.
    vyn::SetTraceSinkForTesting([&](const char* line) { lines.push_back(line); });
    DWORD error = 0;
    UsbPipe* stalled = UsbOpenPipe("sim-a\\PIPE02", &error);
    ASSERT_NE(stalled, nullptr);
    BYTE byte = 0;
    DWORD n = 0;
    EXPECT_EQ(UsbBulkTransfer(stalled, UsbDirection::Out, &byte, 1, &n, 10), UsbError::GenFailure);
    EXPECT_EQ(UsbResetPipe(stalled), UsbError::Success);
    EXPECT_EQ(UsbBulkTransfer(stalled, UsbDirection::Out, &byte, 1, &n, 10), UsbError::Success);
    EXPECT_EQ(UsbOpenPipe("sim-a\\PIPE09", &error), nullptr);
    CSimUsbBus::Instance().Detach("sim-a");
    EXPECT_EQ(UsbResetPipe(stalled), UsbError::DeviceNotConnected);
    UsbClosePipe(stalled);
    vyn::SetTraceSinkForTesting({});

    // Only the failed write, the refused open and the refused reset leave a line; the successful
    // reset and write, the unplugging and the closing add none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("sim-a\\PIPE02: simulated write of 1 bytes failed"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("sim-a\\PIPE09: the simulated device has no such pipe"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("reset refused, the simulated device was unplugged"), std::string::npos) << lines[2];
}

// A read on PIPE00 waits until it is aborted or its time runs out, and takes a while to end after
// an abort, as a cancelled transfer does; PIPE01 answers 10 bytes more than it is asked for.
class SlowAbortDevice : public ISimUsbDevice {
public:
    bool HasPipe(const std::string& name) const override { return name == "PIPE00" || name == "PIPE01"; }
    DWORD Transfer(const std::string& name, UsbDirection, BYTE*, DWORD length, DWORD* transferred,
                   DWORD timeoutMs) override
    {
        if (name == "PIPE01") {
            *transferred = length + 10;
            return UsbError::Success;
        }
        std::unique_lock guard(m_lock);
        // Remembers the abort count at the start, so only an abort that comes later ends this
        // wait.
        const unsigned aborts = m_aborts;
        ++m_waiting;
        m_changed.notify_all();
        const bool aborted =
            m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_aborts != aborts; });
        --m_waiting;
        guard.unlock();
        if (!aborted) return UsbError::Timeout;
        // The delay gives an abort that fails to wait for the transfer time to return first, with
        // ended still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = true;
        return UsbError::OperationAborted;
    }
    void AbortPipe(const std::string&) override
    {
        std::lock_guard guard(m_lock);
        // A count rather than a flag: nothing has to be reset before the next transfer, which
        // simply starts from the new value.
        ++m_aborts;
        // Wakes all, as waiting transfers and WaitUntilPending share the condition variable.
        m_changed.notify_all();
    }
    // Has no time limit, so a transfer on PIPE00 must have been started on another thread, with
    // time enough left to be seen waiting.
    void WaitUntilPending()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_waiting > 0; });
    }
    // Set just before an aborted transfer returns and read by the test without the lock, hence
    // atomic.
    std::atomic<bool> ended{false};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    unsigned m_aborts = 0;
    int m_waiting = 0;
};

// As on libusb: an abort cancels the transfer pending and returns once it has ended; a transfer
// that starts later runs its course; a reply longer than the buffer is an overflow.
TEST_F(SimBusTest, AnAbortCancelsThePendingTransferAndWaitsForItsEnd)
{
    auto device = std::make_shared<SlowAbortDevice>();
    CSimUsbBus::Instance().Attach(kGuid, "sim-a", device);
    DWORD error = 0;
    UsbPipe* in = UsbOpenPipe("sim-a\\PIPE00", &error);
    UsbPipe* overlong = UsbOpenPipe("sim-a\\PIPE01", &error);
    ASSERT_TRUE(in && overlong);
    BYTE reply[8] = {};
    DWORD received = 0;
    DWORD result = UsbError::Success;
    std::thread reader([&] { result = UsbBulkTransfer(in, UsbDirection::In, reply, 8, &received, 20000); });
    // Without this the abort could come before the read, which would then run its full 20 seconds
    // and end in Timeout.
    device->WaitUntilPending();
    EXPECT_EQ(UsbAbortPipe(in), UsbError::Success);
    // Has to be checked before the join, after which the transfer has ended in any case.
    EXPECT_TRUE(device->ended) << "the abort returned before the transfer ended";
    reader.join();
    EXPECT_EQ(result, UsbError::OperationAborted);

    EXPECT_EQ(UsbAbortPipe(in), UsbError::Success);  // nothing pending: nothing happens
    // An abort with nothing pending is not remembered: this read ends by its own 20 ms, not as
    // aborted.
    EXPECT_EQ(UsbBulkTransfer(in, UsbDirection::In, reply, 8, &received, 20), UsbError::Timeout);

    EXPECT_EQ(UsbBulkTransfer(overlong, UsbDirection::In, reply, 8, &received, 20), UsbError::InsufficientBuffer);
    // The model claimed 18 bytes; the count is held to the 8 the buffer has, so a caller can use
    // it as a length.
    EXPECT_EQ(received, 8u);
    UsbClosePipe(in);
    UsbClosePipe(overlong);
}

TEST(UsbLibusb, NoMappedDeviceEnumeratesEmpty)
{
    // From here the calls no longer go to the simulated bus, so the path below has the form of a
    // real device's.
    CSimUsbBus::Instance().SetActive(false);
    EXPECT_FALSE(UsbUsesSimulatedBus());
    EXPECT_TRUE(UsbEnumerateInterfaces(kGuid).empty());
    DWORD error = 0;
    EXPECT_EQ(UsbOpenPipe("usb-1-1-04b4:8613-if0\\PIPE01", &error), nullptr);
    // The same code as for an unknown pipe on the simulated bus, so callers handle both alike.
    EXPECT_EQ(error, UsbError::FileNotFound);
}

}  // namespace
