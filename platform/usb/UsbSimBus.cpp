/*
 * Keeps the list of attached simulated models and finds them by device path, or by interface class
 * and model name. The entries, the active flag and the simulator library's name are shared between
 * threads under m_lock, which is not recursive, so a method holding it must not call another that
 * takes it. AttachFromEnvironment can fill the list from a library loaded at run time;
 * SetSimulatorLibrary has to run before that to have an effect.
 */
#include "platform/usb/UsbSimBus.h"

#include "platform/core/DynamicLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/Trace.h"
#include "platform/usb/UsbInternal.h"

// VYN_SIM_ANALYZERS: a comma-separated list of simulated analyzers to attach at start-up, for
// example "QX5532" or "QX5532,QX5332". The models live in the simulator library that the program
// names (SetSimulatorLibrary).
static constexpr const char* kSimEnvironmentVariable = "VYN_SIM_ANALYZERS";

ISimUsbDevice::~ISimUsbDevice() = default;

// With this empty default a model's pending transfers run on, and UsbAbortPipe waits until they
// return by themselves or its own wait expires.
void ISimUsbDevice::AbortPipe(const std::string&) {}

DWORD ISimUsbDevice::ResetPipe(const std::string& pipeName)
{
    AbortPipe(pipeName);
    return UsbError::Success;
}

DWORD ISimUsbDevice::MaxPacketSize(const std::string&) const { return kSimDefaultMaxPacketSize; }

CSimUsbBus& CSimUsbBus::Instance()
{
    static CSimUsbBus bus;
    return bus;
}

bool CSimUsbBus::Attach(const std::string& interfaceGuid, const std::string& devicePath,
                        std::shared_ptr<ISimUsbDevice> device, const std::string& model)
{
    if (!device || devicePath.empty() || devicePath.size() > kUsbMaxPathLength ||
        devicePath.find('\\') != std::string::npos) {
        VYN_TRACE("usb", "simulated device path \"%.300s\" refused (empty, too long or with a backslash)",
                  devicePath.c_str());
        return false;
    }
    std::lock_guard guard(m_lock);
    // Paths are compared across all interface classes, since Find and Detach look up by path
    // alone.
    for (const Entry& e : m_entries) {
        if (e.path == devicePath) {
            VYN_TRACE("usb", "a simulated device is already attached at %s", devicePath.c_str());
            return false;
        }
    }
    m_entries.push_back({UsbNormaliseGuid(interfaceGuid), devicePath, std::move(device), model});
    m_active = true;
    return true;
}

void CSimUsbBus::Detach(const std::string& devicePath)
{
    std::lock_guard guard(m_lock);
    // m_active stays set, so removing the last model leaves an empty bus and does not bring libusb
    // in. A transfer already running in UsbBulkTransfer holds its own shared_ptr, so its model
    // lives until it returns.
    std::erase_if(m_entries, [&](const Entry& e) { return e.path == devicePath; });
}

void CSimUsbBus::DetachAll()
{
    std::lock_guard guard(m_lock);
    m_entries.clear();
}

bool CSimUsbBus::IsActive() const
{
    std::lock_guard guard(m_lock);
    return m_active;
}

void CSimUsbBus::SetActive(bool active)
{
    std::lock_guard guard(m_lock);
    m_active = active;
}

std::vector<std::string> CSimUsbBus::Enumerate(const std::string& interfaceGuid, const std::string& model) const
{
    // Attach stored its GUIDs in the same form, so a plain comparison is enough.
    const std::string guid = UsbNormaliseGuid(interfaceGuid);
    std::vector<std::string> paths;
    std::lock_guard guard(m_lock);
    for (const Entry& e : m_entries)
        if (e.guid == guid && (model.empty() || e.model.empty() || e.model == model)) paths.push_back(e.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::shared_ptr<ISimUsbDevice> CSimUsbBus::Find(const std::string& devicePath) const
{
    std::lock_guard guard(m_lock);
    for (const Entry& e : m_entries)
        if (e.path == devicePath) return e.device;
    return nullptr;
}

// The folder of libplatform.so itself, which is the program folder (build/bin or the install).
static std::string PlatformLibraryFolder()
{
    return vyn::GetModuleFolder(reinterpret_cast<const void*>(&PlatformLibraryFolder)).GetString();
}

void CSimUsbBus::SetSimulatorLibrary(SimulatorLibrary library)
{
    std::lock_guard guard(m_lock);
    m_library = std::move(library);
}

void CSimUsbBus::AttachFromEnvironment()
{
    static std::once_flag once;
    // The first call settles this for the process; a variable set later is not read. The attach
    // export runs inside call_once, so it must not use functions that come back here, such as
    // UsbEnumerateInterfaces.
    std::call_once(once, [this] {
        const char* names = std::getenv(kSimEnvironmentVariable);
        if (!names || !*names) return;
        SetActive(true);  // a named simulator hides real analyzers even when it fails to load
        SimulatorLibrary named;
        {
            std::lock_guard guard(m_lock);
            // Copied so that m_lock is free while the library loads and attaches: an export that
            // calls Attach would otherwise block on it.
            named = m_library;
        }
        if (named.file.empty()) {
            VYN_TRACE("usb", "%s names analyzers, but the program named no simulator library", kSimEnvironmentVariable);
            return;
        }
        const std::string library = PlatformLibraryFolder() + "/" + named.file;
        // The path holds a slash, so dlopen opens that file without searching the library
        // directories. RTLD_NOW makes unresolved functions fail here and not in a later call.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            VYN_TRACE("usb", "the simulator library did not load: %s", dlerror());
            return;
        }
        using AttachFn = int (*)(const char*);
        auto attach = reinterpret_cast<AttachFn>(dlsym(handle, named.attachExport.c_str()));
        if (attach)
            attach(names);
        else
            VYN_TRACE("usb", "%s has no %s", library.c_str(), named.attachExport.c_str());
        // The library stays loaded: its models live on the bus for the rest of the process.
    });
}
