// What one bulk transfer costs the USB layer, per backend. The simulated backend's figures are the
// reference: an open pipe, and the port library's habit of opening a pipe for every transfer. For
// libusb without an analyzer attached, what can be measured is what an open of a mapped device
// costs when it is not yet open: the bus listing and the device-map check, which every transfer
// paid before devices were kept open, and which now happens once per device.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/core/Paths.h"
#include "platform/usb/UsbDeviceMap.h"
#include "platform/usb/UsbSimBus.h"

namespace {

constexpr const char* kGuid = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";
constexpr DWORD kPacket = 64;

class NullDevice : public ISimUsbDevice {
public:
    bool HasPipe(const std::string& name) const override { return name == "PIPE01"; }
    DWORD Transfer(const std::string&, UsbDirection, BYTE*, DWORD length, DWORD* transferred, DWORD) override
    {
        *transferred = length;
        return UsbError::Success;
    }
};

void SimTransferOnOpenPipe(benchmark::State& state)
{
    CSimUsbBus::Instance().Attach(kGuid, "bench-sim", std::make_shared<NullDevice>());
    DWORD error = 0;
    UsbPipe* pipe = UsbOpenPipe("bench-sim\\PIPE01", &error);
    BYTE packet[kPacket] = {};
    for (auto _ : state) {
        DWORD moved = 0;
        benchmark::DoNotOptimize(UsbBulkTransfer(pipe, UsbDirection::Out, packet, kPacket, &moved, 100));
    }
    UsbClosePipe(pipe);
    CSimUsbBus::Instance().DetachAll();
}
BENCHMARK(SimTransferOnOpenPipe);

void SimOpenTransferClose(benchmark::State& state)
{
    CSimUsbBus::Instance().Attach(kGuid, "bench-sim", std::make_shared<NullDevice>());
    BYTE packet[kPacket] = {};
    for (auto _ : state) {
        DWORD error = 0;
        UsbPipe* pipe = UsbOpenPipe("bench-sim\\PIPE01", &error);
        DWORD moved = 0;
        benchmark::DoNotOptimize(UsbBulkTransfer(pipe, UsbDirection::Out, packet, kPacket, &moved, 100));
        UsbClosePipe(pipe);
    }
    CSimUsbBus::Instance().DetachAll();
}
BENCHMARK(SimOpenTransferClose);

// A program folder whose device map names an analyzer that is not plugged in.
void UseMappedAbsentDevice()
{
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/vyn-usb-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        std::string hardware = folder + "/Hardware";
        ::mkdir(hardware.c_str(), 0700);
        std::ofstream(hardware + "/UsbDevices.txt") << kGuid << " fffe:fffd interface=0\n";
    }
    vyn::SetProgramFolderForTesting(folder.c_str());
    CSimUsbBus::Instance().SetActive(false);
}

void LibusbOpenOfAMappedDeviceNotYetOpen(benchmark::State& state)
{
    UseMappedAbsentDevice();
    for (auto _ : state) {
        DWORD error = 0;
        benchmark::DoNotOptimize(UsbOpenPipe("usb-1-1-fffe:fffd-if0\\PIPE01", &error));
    }
}
BENCHMARK(LibusbOpenOfAMappedDeviceNotYetOpen);

void LibusbEnumerate(benchmark::State& state)
{
    UseMappedAbsentDevice();
    for (auto _ : state)
        benchmark::DoNotOptimize(UsbEnumerateInterfaces(kGuid));
}
BENCHMARK(LibusbEnumerate);

void DeviceMapUnchanged(benchmark::State& state)
{
    UseMappedAbsentDevice();
    const std::string path = UsbDeviceMapPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(UsbLoadDeviceMap(path));
}
BENCHMARK(DeviceMapUnchanged);

}  // namespace
