#include "PortLib.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/usb/UsbPort.h"

namespace {

// Module state: one copy per library file.
struct PortState {
    std::mutex lock;
    GUID interfaceClass{};
    // The analyzer model of the driver that set the interface class ("QX7134"): devices of other
    // models under the same class are not its devices. Empty: any model.
    std::string model;
    char paths[kPortMaxDevices][kPortPathSize] = {};
    int deviceCount = 0;  // paths stored by the last enumeration
};

PortState& State()
{
    static PortState state;
    return state;
}

bool ValidDevice(int device) { return device >= 0 && device < kPortMaxDevices; }

// Fills the path table from slot 0 in the bus's order; a path that does not fit its slot is
// refused and its slot left empty.
bool EnumDevicePaths(PortState& s)
{
    s.deviceCount = 0;
    const std::vector<std::string> paths =
        UsbEnumerateInterfaces(vyn::GuidToString(s.interfaceClass).GetString(), s.model);
    for (size_t i = 0; i < paths.size() && i < size_t(kPortMaxDevices); ++i) {
        s.paths[i][0] = '\0';
        if (paths[i].size() >= size_t(kPortPathSize)) continue;
        std::memcpy(s.paths[i], paths[i].c_str(), paths[i].size() + 1);
        ++s.deviceCount;
    }
    return true;
}

std::string DevicePath(int device)
{
    PortState& s = State();
    std::lock_guard guard(s.lock);
    if (s.paths[device][0] == '\0') EnumDevicePaths(s);
    return s.paths[device];
}

UsbPipe* OpenPipe(int device, const char* pipeName)
{
    if (!ValidDevice(device) || !pipeName) return nullptr;
    const std::string path = DevicePath(device);
    if (path.empty()) return nullptr;
    DWORD error = 0;
    return UsbOpenPipe(path + "\\" + pipeName, &error);
}

int Transfer(int device, int pipeNumber, UsbDirection direction, void* buffer, DWORD length, DWORD* transferred,
             DWORD timeoutMs)
{
    DWORD ignored = 0;
    DWORD& count = transferred ? *transferred : ignored;
    count = 0;
    if (pipeNumber < 0 || pipeNumber > 99) return 0;
    char name[16];
    std::snprintf(name, sizeof name, "PIPE%02d", pipeNumber);
    UsbPipe* pipe = OpenPipe(device, name);
    if (!pipe) return 0;
    DWORD moved = 0;
    const DWORD error = UsbBulkTransfer(pipe, direction, buffer, length, &moved, timeoutMs);
    UsbClosePipe(pipe);
    if (error != UsbError::Success) return 0;
    count = moved;
    return 1;
}

}  // namespace

void InitializeInterface(const GUID* interfaceClass) { InitializeInterfaceOfModel(interfaceClass, nullptr); }

void InitializeInterfaceOfModel(const GUID* interfaceClass, const char* model)
{
    PortState& s = State();
    std::lock_guard guard(s.lock);
    s.interfaceClass = interfaceClass ? *interfaceClass : GUID{};
    s.model = model ? model : "";
    std::memset(s.paths, 0, sizeof s.paths);
}

HANDLE OpenPort(int device, char* pipeName, DWORD)
{
    UsbPipe* pipe = OpenPipe(device, pipeName);
    return pipe ? static_cast<HANDLE>(pipe) : INVALID_PORT_HANDLE;
}

// Host-to-device endpoints carry odd pipe numbers, device-to-host even ones.
int ReadPort(int device, int pipe, void* buffer, DWORD length, DWORD* transferred, DWORD timeoutMs)
{
    return Transfer(device, 2 * pipe - 2, UsbDirection::In, buffer, length, transferred, timeoutMs);
}

int WritePort(int device, int pipe, void* buffer, DWORD length, DWORD* transferred, DWORD timeoutMs)
{
    return Transfer(device, 2 * pipe - 1, UsbDirection::Out, buffer, length, transferred, timeoutMs);
}
