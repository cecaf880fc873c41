#include <gtest/gtest.h>

#include <cstring>

#include "platform/usb/UsbDeviceMap.h"
#include "platform/usb/UsbSimBus.h"

namespace {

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
        if (name == "PIPE02") return UsbError::Timeout;
        if (dir == UsbDirection::Out) {
            m_last.assign(buffer, buffer + length);
            *transferred = length;
        } else {
            const DWORD n = std::min<DWORD>(length, static_cast<DWORD>(m_last.size()));
            std::memcpy(buffer, m_last.data(), n);
            *transferred = n;
        }
        return UsbError::Success;
    }

private:
    std::vector<BYTE> m_last;
};

class SimBusTest : public ::testing::Test {
protected:
    void TearDown() override { CSimUsbBus::Instance().DetachAll(); }
};

TEST_F(SimBusTest, EnumeratesByGuidInPathOrder)
{
    CSimUsbBus& bus = CSimUsbBus::Instance();
    ASSERT_TRUE(bus.Attach(kGuid, "sim-b", std::make_shared<EchoDevice>()));
    ASSERT_TRUE(bus.Attach("ccc0ae75-d46f-4065-9aff-a03c014c3d61", "sim-a", std::make_shared<EchoDevice>()));
    ASSERT_TRUE(bus.Attach("{77F49320-16EF-11D2-AD51-006097B514DD}", "sim-c", std::make_shared<EchoDevice>()));
    EXPECT_FALSE(bus.Attach(kGuid, "sim-a", std::make_shared<EchoDevice>()));  // path taken
    EXPECT_EQ(UsbEnumerateInterfaces(kGuid), (std::vector<std::string>{"sim-a", "sim-b"}));
    EXPECT_TRUE(UsbEnumerateInterfaces("{00000000-0000-0000-0000-000000000000}").empty());
}

TEST_F(SimBusTest, TransfersTimeOutAndUnplug)
{
    CSimUsbBus::Instance().Attach(kGuid, "sim-a", std::make_shared<EchoDevice>());
    DWORD error = 0;
    EXPECT_EQ(UsbOpenPipe("sim-a\\PIPE09", &error), nullptr);
    EXPECT_EQ(error, UsbError::FileNotFound);
    EXPECT_EQ(UsbOpenPipe("nowhere\\PIPE01", &error), nullptr);
    UsbPipe* out = UsbOpenPipe("sim-a\\PIPE01", &error);
    UsbPipe* in = UsbOpenPipe("sim-a\\PIPE00", &error);
    UsbPipe* mute = UsbOpenPipe("sim-a\\PIPE02", &error);
    ASSERT_TRUE(out && in && mute);

    BYTE packet[4] = {1, 2, 3, 4};
    BYTE reply[8] = {};
    DWORD n = 99;
    EXPECT_EQ(UsbBulkTransfer(out, UsbDirection::Out, packet, 4, &n, 1000), UsbError::Success);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(UsbBulkTransfer(in, UsbDirection::In, reply, 8, &n, 1000), UsbError::Success);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(reply[3], 4);
    EXPECT_EQ(UsbBulkTransfer(mute, UsbDirection::In, reply, 8, &n, 10), UsbError::Timeout);
    EXPECT_EQ(n, 0u);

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
        "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61} 1234:0001 speed=9\n";
    int bad = 0;
    const auto entries = UsbParseDeviceMap(text, &bad);
    EXPECT_EQ(bad, 4);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].interfaceGuid, kGuid);
    EXPECT_EQ(entries[0].vendorId, 0x04b4);
    EXPECT_EQ(entries[0].productId, 0x8613);
    EXPECT_EQ(entries[0].interfaceNumber, 0);
    EXPECT_TRUE(entries[0].pipeEndpoints.empty());
    EXPECT_EQ(entries[1].interfaceNumber, 1);
    EXPECT_EQ(entries[1].pipeEndpoints, (std::vector<uint8_t>{0x01, 0x81, 0x02, 0x86}));
}

TEST(UsbLibusb, NoMappedDeviceEnumeratesEmpty)
{
    CSimUsbBus::Instance().SetActive(false);
    EXPECT_TRUE(UsbEnumerateInterfaces(kGuid).empty());
    DWORD error = 0;
    EXPECT_EQ(UsbOpenPipe("usb-1-1-04b4:8613-if0\\PIPE01", &error), nullptr);
    EXPECT_EQ(error, UsbError::FileNotFound);
}

}  // namespace
