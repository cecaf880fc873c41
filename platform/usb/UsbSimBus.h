#pragma once
// The simulated USB bus: models of analyzers attach under an interface GUID and a device path
// and answer the transfers on their pipes. While the bus is active, the pipe API of UsbPort.h
// talks to it alone. It becomes active when a model attaches, or when the program starts with
// the environment variable VYN_SIM_ANALYZERS (see UsbSimBus.cpp) naming the models to attach.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Export.h"
#include "platform/usb/UsbPort.h"

constexpr DWORD kSimDefaultMaxPacketSize = 512;

// What a simulated analyzer implements. Calls come from any thread; the model locks itself.
class PLATFORM_API ISimUsbDevice {
public:
    virtual ~ISimUsbDevice();
    // True when the model has a pipe of that name ("PIPE00" ...).
    virtual bool HasPipe(const std::string& pipeName) const = 0;
    // One bulk transfer; returns a UsbError number and the bytes moved.
    virtual DWORD Transfer(const std::string& pipeName, UsbDirection direction, BYTE* buffer, DWORD length,
                           DWORD* transferred, DWORD timeoutMs) = 0;
    virtual void AbortPipe(const std::string& pipeName);
    // Clears a halt; by default the same as an abort.
    virtual DWORD ResetPipe(const std::string& pipeName);
    // 512 by default: a high-speed bulk endpoint.
    virtual DWORD MaxPacketSize(const std::string& pipeName) const;
};

class PLATFORM_API CSimUsbBus {
public:
    static CSimUsbBus& Instance();

    // Attaches a model (the path must be new); the bus becomes active. `model` names the analyzer
    // model it is, for drivers that enumerate by model; empty: any.
    bool Attach(const std::string& interfaceGuid, const std::string& devicePath, std::shared_ptr<ISimUsbDevice> device,
                const std::string& model = {});
    // Unplugs: pipes already open report DeviceNotConnected from now on.
    void Detach(const std::string& devicePath);
    void DetachAll();

    bool IsActive() const;
    void SetActive(bool active);

    // As UsbEnumerateInterfaces: with a model, the devices of that model or of none.
    std::vector<std::string> Enumerate(const std::string& interfaceGuid, const std::string& model = {}) const;
    std::shared_ptr<ISimUsbDevice> Find(const std::string& devicePath) const;

    // The library that holds the models, which the program names at start-up: its file, relative
    // to the program folder, and the function it exports to attach models by name,
    // int attach(const char* commaSeparatedNames).
    struct SimulatorLibrary {
        std::string file;
        std::string attachExport;
    };
    void SetSimulatorLibrary(SimulatorLibrary library);
    // Reads VYN_SIM_ANALYZERS once and attaches the named models through the simulator library.
    void AttachFromEnvironment();

private:
    CSimUsbBus() = default;
    struct Entry {
        std::string guid;
        std::string path;
        std::shared_ptr<ISimUsbDevice> device;
        std::string model;
    };
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
    bool m_active = false;
    SimulatorLibrary m_library;
};
