// What one bulk transfer costs the USB layer, per backend. The simulated backend's figures are the
// reference: an open pipe, and the port library's habit of opening a pipe for every transfer. For
// libusb without an analyzer attached, what can be measured is what an open of a mapped device
// costs when it is not yet open: the bus listing and the device-map check, which every transfer
// paid before devices were kept open, and which now happens once per device.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "BenchFiles.h"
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

// For one case, the null device on the simulated bus, which is active while it is attached; the
// bus left as it was when the case ends.
class AttachedNullDevice {
public:
    AttachedNullDevice() : m_simActive(CSimUsbBus::Instance().IsActive())
    {
        CSimUsbBus::Instance().Attach(kGuid, "bench-sim", std::make_shared<NullDevice>());
    }
    ~AttachedNullDevice()
    {
        CSimUsbBus::Instance().Detach("bench-sim");
        CSimUsbBus::Instance().SetActive(m_simActive);
    }
    AttachedNullDevice(const AttachedNullDevice&) = delete;
    AttachedNullDevice& operator=(const AttachedNullDevice&) = delete;

private:
    bool m_simActive;
};

void SimTransferOnOpenPipe(benchmark::State& state)
{
    const AttachedNullDevice device;
    DWORD error = 0;
    UsbPipe* pipe = UsbOpenPipe("bench-sim\\PIPE01", &error);
    BYTE packet[kPacket] = {};
    for (auto _ : state) {
        DWORD moved = 0;
        benchmark::DoNotOptimize(UsbBulkTransfer(pipe, UsbDirection::Out, packet, kPacket, &moved, 100));
    }
    UsbClosePipe(pipe);
}
BENCHMARK(SimTransferOnOpenPipe);

void SimOpenTransferClose(benchmark::State& state)
{
    const AttachedNullDevice device;
    BYTE packet[kPacket] = {};
    for (auto _ : state) {
        DWORD error = 0;
        UsbPipe* pipe = UsbOpenPipe("bench-sim\\PIPE01", &error);
        DWORD moved = 0;
        benchmark::DoNotOptimize(UsbBulkTransfer(pipe, UsbDirection::Out, packet, kPacket, &moved, 100));
        UsbClosePipe(pipe);
    }
}
BENCHMARK(SimOpenTransferClose);

// For one case, a program folder whose device map names an analyzer that is not plugged in, with
// the simulated bus off: made in the temporary folder, and the program folder, the bus and the
// temporary folder left as they were when the case ends (the cases after it load the program
// folder's files).
class MappedAbsentDevice {
public:
    MappedAbsentDevice()
        : m_folder(vynbench::BenchPath("vyn-usb-bench")),
          m_simActive(CSimUsbBus::Instance().IsActive())
    {
        std::filesystem::create_directories(m_folder / "Hardware");
        std::ofstream(m_folder / "Hardware" / "UsbDevices.txt") << kGuid << " fffe:fffd interface=0\n";
        vyn::SetProgramFolderForTesting(m_folder.c_str());
        CSimUsbBus::Instance().SetActive(false);
    }
    ~MappedAbsentDevice()
    {
        CSimUsbBus::Instance().SetActive(m_simActive);
        vyn::SetProgramFolderForTesting("");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    MappedAbsentDevice(const MappedAbsentDevice&) = delete;
    MappedAbsentDevice& operator=(const MappedAbsentDevice&) = delete;

private:
    std::filesystem::path m_folder;
    bool m_simActive;
};

void LibusbOpenOfAMappedDeviceNotYetOpen(benchmark::State& state)
{
    const MappedAbsentDevice folder;
    for (auto _ : state) {
        DWORD error = 0;
        benchmark::DoNotOptimize(UsbOpenPipe("usb-1-1-fffe:fffd-if0\\PIPE01", &error));
    }
}
BENCHMARK(LibusbOpenOfAMappedDeviceNotYetOpen);

void LibusbEnumerate(benchmark::State& state)
{
    const MappedAbsentDevice folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(UsbEnumerateInterfaces(kGuid));
}
BENCHMARK(LibusbEnumerate);

void DeviceMapUnchanged(benchmark::State& state)
{
    const MappedAbsentDevice folder;
    const std::string path = UsbDeviceMapPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(UsbLoadDeviceMap(path));
}
BENCHMARK(DeviceMapUnchanged);

}  // namespace
