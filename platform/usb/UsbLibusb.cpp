// The libusb backend: real analyzers. Which devices belong to an interface class comes from the
// device map (UsbDeviceMap.h); a device path names the bus, the port chain and the interface,
// so it stays the same while the analyzer stays in its socket.
//
// A device is opened and its interface claimed once, when its first pipe opens, and stays so
// while the analyzer is plugged in: drivers open a pipe for every transfer, and listing the bus,
// opening and claiming each time would cost more than the transfer. Pipes of one device share
// its handle, so a read and a write may run at once on two threads.
#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/core/Trace.h"
#include "platform/usb/LibusbCalls.h"
#include "platform/usb/UsbDeviceMap.h"
#include "platform/usb/UsbInternal.h"

static constexpr int kMaxPortDepth = 7;    // USB allows at most seven tiers
static constexpr int kAbortWaitMs = 5000;  // how long an abort waits for the cancelled transfers
static constexpr DWORD kStandInMaxPacketSize = 512;

namespace {

// One opened, claimed analyzer interface.
struct LibusbDevice {
    std::string path;
    libusb_device_handle* handle = nullptr;
    int interfaceNumber = 0;
    UsbDeviceMapEntry entry;
    std::vector<uint8_t> endpoints;  // of the claimed interface, in descriptor order
    // Runs when the last owner lets go, be it the table of open devices or a pipe. A device
    // dropped from the table therefore keeps its handle until its last pipe is closed. The
    // interface is released first because that needs the open handle.
    ~LibusbDevice()
    {
        if (!handle) return;  // a test's pipe on no device
        libusb_release_interface(handle, interfaceNumber);
        libusb_close(handle);
    }
};

// Open devices by path. Lives to the end of the process (a worker may still hold a pipe).
struct OpenDevices {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LibusbDevice>> byPath;
};

OpenDevices& Open()
{
    // Allocated and not deleted, so no destructor closes devices at process exit while another
    // thread is still using one.
    static auto* devices = new OpenDevices;
    return *devices;
}

}  // namespace

// One opened pipe. It shares ownership of its device, and its lock guards the pending list alone,
// so transfers on different pipes of a device do not wait for each other here.
struct UsbLibusbPipe {
    std::shared_ptr<LibusbDevice> device;
    std::string name;
    uint8_t endpoint = 0;
    // Transfers submitted on this pipe and not yet ended: what an abort cancels.
    std::mutex lock;
    // Notified when a transfer leaves the pending list; LibusbAbortPipe waits on it.
    std::condition_variable idle;
    std::vector<libusb_transfer*> pending;
};

// The one libusb context, made on first use. A failed libusb_init still uses up the once flag, so
// it is not tried again and later calls return null too.
static libusb_context* Context()
{
    static libusb_context* context = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const int rc = libusb_init(&context);
        if (rc != LIBUSB_SUCCESS) {
            VYN_TRACE("usb", "libusb_init failed: %s", libusb_error_name(rc));
            context = nullptr;
        }
    });
    return context;
}

// "usb-<bus>-<port>.<port>...-<vid>:<pid>-if<n>"
static std::string DevicePathOf(libusb_device* device, const libusb_device_descriptor& desc, int interfaceNumber)
{
    // For bus 1, ports 2 and 4, ids 04b4:8613 and interface 0 the result is
    // "usb-1-2.4-04b4:8613-if0". If libusb returns an error, depth is negative, the loop does not
    // run and the port part stays empty.
    uint8_t ports[kMaxPortDepth];
    const int depth = libusb_get_port_numbers(device, ports, kMaxPortDepth);
    std::string path = "usb-" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i)
        path += (i ? "." : "") + std::to_string(ports[i]);
    char ids[32];
    std::snprintf(ids, sizeof ids, "-%04x:%04x-if%d", desc.idVendor, desc.idProduct, interfaceNumber);
    return path + ids;
}

// The device pointer carries a reference that the struct does not drop by itself; Release must be
// called on the list.
struct PresentDevice {
    std::string path;
    libusb_device* device;
    UsbDeviceMapEntry entry;
};

// Every mapped device that is present, with one reference held on each device.
static std::vector<PresentDevice> PresentDevices(const std::string& interfaceGuid)
{
    std::vector<PresentDevice> found;
    libusb_context* context = Context();
    if (!context) return found;
    // An empty GUID stays empty and then matches entries of any interface class.
    const std::string guid = interfaceGuid.empty() ? std::string() : UsbNormaliseGuid(interfaceGuid);
    const UsbDeviceMap map = UsbLoadDeviceMap(UsbDeviceMapPath());
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) VYN_TRACE("usb", "listing the USB devices failed: %s", libusb_error_name(static_cast<int>(count)));
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS) continue;
        for (const UsbDeviceMapEntry& entry : *map) {
            if ((guid.empty() || entry.interfaceGuid == guid) && entry.vendorId == desc.idVendor &&
                entry.productId == desc.idProduct) {
                found.push_back(
                    {DevicePathOf(list[i], desc, entry.interfaceNumber), libusb_ref_device(list[i]), entry});
                // The first matching map entry decides, so a device is listed once per call even
                // if several lines carry its ids.
                break;
            }
        }
    }
    // The 1 drops the list's own reference on each device. Those in found live on through the
    // reference taken with libusb_ref_device. After a failed listing there is no list to free.
    if (count >= 0) libusb_free_device_list(list, 1);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return found;
}

// Gives back the references that PresentDevices took. A device that was opened meanwhile stays
// valid, since libusb holds its own reference for an open handle.
static void Release(std::vector<PresentDevice>& devices)
{
    for (PresentDevice& d : devices)
        libusb_unref_device(d.device);
    devices.clear();
}

// An open device that is no longer present is forgotten, so that a replugged analyzer is opened anew.
static void ForgetAbsent(const std::vector<PresentDevice>& present, const std::string& interfaceGuid)
{
    const std::string guid = interfaceGuid.empty() ? std::string() : UsbNormaliseGuid(interfaceGuid);
    OpenDevices& open = Open();
    std::lock_guard guard(open.lock);
    std::erase_if(open.byPath, [&](const auto& item) {
        // The present list was made for one interface class only. An open device of another class
        // is missing from it for that reason, not because it was unplugged, and must be kept.
        const bool listed = guid.empty() || item.second->entry.interfaceGuid == guid;
        return listed && std::none_of(present.begin(), present.end(),
                                      [&](const PresentDevice& d) { return d.path == item.first; });
    });
}

namespace {

// A test's devices in place of the present ones (LibusbCalls.h); unset: libusb lists the bus.
struct StandInDevices {
    std::mutex lock;
    std::optional<std::vector<LibusbStandInDevice>> list;
};

StandInDevices& StandIns()
{
    static auto* devices = new StandInDevices;
    return *devices;
}

std::optional<std::vector<LibusbStandInDevice>> StandInList()
{
    StandInDevices& standIns = StandIns();
    std::lock_guard guard(standIns.lock);
    // Returns a copy, so callers can search the list without the lock while a test installs
    // another one.
    return standIns.list;
}

bool Listed(const UsbDeviceMapEntry& entry, const std::string& interfaceGuid, const std::string& model)
{
    const bool ofClass = interfaceGuid.empty() || entry.interfaceGuid == UsbNormaliseGuid(interfaceGuid);
    // An empty model on either side matches: a caller that names none gets all models, and an
    // entry that names none is offered to each.
    return ofClass && (model.empty() || entry.model.empty() || entry.model == model);
}

std::vector<std::string> StandInPaths(const std::vector<LibusbStandInDevice>& devices, const std::string& interfaceGuid,
                                      const std::string& model)
{
    std::vector<std::string> paths;
    for (const LibusbStandInDevice& d : devices)
        if (Listed(d.entry, interfaceGuid, model)) paths.push_back(d.path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A stand-in device opened on no handle; nullptr when none is listed at `path`.
std::shared_ptr<LibusbDevice> StandInDeviceAt(const std::vector<LibusbStandInDevice>& devices, const std::string& path)
{
    for (const LibusbStandInDevice& d : devices) {
        if (d.path != path) continue;
        // The handle stays null and the endpoint list empty, so pipe names resolve through the
        // entry's own pipe map alone. Each call makes a new device that does not enter the table
        // of open ones.
        auto device = std::make_shared<LibusbDevice>();
        device->path = path;
        device->interfaceNumber = d.entry.interfaceNumber;
        device->entry = d.entry;
        return device;
    }
    return nullptr;
}

}  // namespace

void SetLibusbDevicesForTesting(std::optional<std::vector<LibusbStandInDevice>> devices)
{
    StandInDevices& standIns = StandIns();
    std::lock_guard guard(standIns.lock);
    standIns.list = std::move(devices);
}

std::vector<std::string> LibusbEnumerate(const std::string& interfaceGuid, const std::string& model)
{
    if (const auto standIns = StandInList()) return StandInPaths(*standIns, interfaceGuid, model);
    std::vector<PresentDevice> devices = PresentDevices(interfaceGuid);
    // Gets the list before it is narrowed to a model. Otherwise an open analyzer of another model
    // would look unplugged and be forgotten.
    ForgetAbsent(devices, interfaceGuid);
    std::vector<std::string> paths;
    // The interface class was already matched by PresentDevices, so an empty GUID is passed and
    // only the model is compared.
    for (const PresentDevice& d : devices)
        if (Listed(d.entry, {}, model)) paths.push_back(d.path);
    Release(devices);
    return paths;
}

namespace {

class RealTransferCalls final : public ILibusbTransferCalls {
public:
    int Submit(libusb_transfer* transfer) override { return libusb_submit_transfer(transfer); }
    int Cancel(libusb_transfer* transfer) override { return libusb_cancel_transfer(transfer); }
    // Several threads may handle events at once, and one may end another's transfer. Passing the
    // completed flag lets libusb check it before it waits, so a thread whose transfer has already
    // ended does not block for a further event.
    int HandleEvents(int* completed) override { return libusb_handle_events_completed(Context(), completed); }
};

std::atomic<ILibusbTransferCalls*> g_standInCalls{nullptr};

ILibusbTransferCalls& Calls()
{
    static RealTransferCalls real;
    ILibusbTransferCalls* standIn = g_standInCalls.load();
    return standIn ? *standIn : real;
}

}  // namespace

ILibusbTransferCalls* SetLibusbTransferCallsForTesting(ILibusbTransferCalls* calls)
{
    return g_standInCalls.exchange(calls);
}

UsbPipe* OpenLibusbPipeForTesting(uint8_t endpoint)
{
    // Built by hand, past the device map and the table of open devices: the endpoint is taken as
    // given and the handle stays null. The path and pipe name serve the trace messages.
    auto device = std::make_shared<LibusbDevice>();
    device->path = "stand-in";
    auto* pipe = new UsbPipe;
    pipe->devicePath = device->path;
    pipe->pipeName = "PIPE00";
    pipe->libusbPipe = new UsbLibusbPipe;
    pipe->libusbPipe->device = std::move(device);
    pipe->libusbPipe->name = pipe->pipeName;
    pipe->libusbPipe->endpoint = endpoint;
    return pipe;
}

static DWORD ErrorNumberOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_SUCCESS: return UsbError::Success;
    case LIBUSB_ERROR_TIMEOUT: return UsbError::Timeout;
    case LIBUSB_ERROR_NO_DEVICE: return UsbError::DeviceNotConnected;
    case LIBUSB_ERROR_NOT_FOUND: return UsbError::FileNotFound;
    // This is how a cancelled transfer arrives here: ResultOf maps its status to
    // LIBUSB_ERROR_INTERRUPTED, and the caller sees OperationAborted.
    case LIBUSB_ERROR_INTERRUPTED: return UsbError::OperationAborted;
    case LIBUSB_ERROR_OVERFLOW: return UsbError::InsufficientBuffer;
    case LIBUSB_ERROR_INVALID_PARAM: return UsbError::InvalidParameter;
    // A stalled endpoint (LIBUSB_ERROR_PIPE), a general I/O error and lack of memory are among
    // those that end up here.
    default: return UsbError::GenFailure;
    }
}

// Endpoint addresses of the interface's first alternate setting. The list is empty when the
// descriptor cannot be read or has no such interface; pipe names then resolve only if the map
// entry has "pipes=".
static std::vector<uint8_t> InterfaceEndpoints(libusb_device* device, int interfaceNumber)
{
    std::vector<uint8_t> endpoints;
    libusb_config_descriptor* config = nullptr;
    const int rc = libusb_get_active_config_descriptor(device, &config);
    if (rc != LIBUSB_SUCCESS) {
        VYN_TRACE("usb", "reading the configuration descriptor failed: %s", libusb_error_name(rc));
        return endpoints;
    }
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& iface = config->interface[i];
        if (iface.num_altsetting < 1 || iface.altsetting[0].bInterfaceNumber != interfaceNumber) continue;
        const libusb_interface_descriptor& alt = iface.altsetting[0];
        for (int e = 0; e < alt.bNumEndpoints; ++e)
            endpoints.push_back(alt.endpoint[e].bEndpointAddress);
    }
    libusb_free_config_descriptor(config);
    return endpoints;
}

// Opens and claims the present device at `path`; nullptr with *error set when it cannot.
static std::shared_ptr<LibusbDevice> OpenDevice(const PresentDevice& present, DWORD* error)
{
    libusb_device_handle* handle = nullptr;
    int rc = libusb_open(present.device, &handle);
    if (rc != LIBUSB_SUCCESS) {
        VYN_TRACE("usb", "opening %s failed: %s", present.path.c_str(), libusb_error_name(rc));
        *error = ErrorNumberOf(rc);
        return nullptr;
    }
    // Has libusb detach a kernel driver from the interface on claiming and attach it again on
    // release. It must come before the claim to have an effect there.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    rc = libusb_claim_interface(handle, present.entry.interfaceNumber);
    if (rc != LIBUSB_SUCCESS) {
        VYN_TRACE("usb", "claiming interface %d of %s failed: %s", present.entry.interfaceNumber, present.path.c_str(),
                  libusb_error_name(rc));
        // No LibusbDevice owns the handle yet, so it has to be closed by hand on this way out.
        libusb_close(handle);
        *error = ErrorNumberOf(rc);
        return nullptr;
    }
    auto device = std::make_shared<LibusbDevice>();
    device->path = present.path;
    device->handle = handle;
    device->interfaceNumber = present.entry.interfaceNumber;
    device->entry = present.entry;
    device->endpoints = InterfaceEndpoints(present.device, present.entry.interfaceNumber);
    return device;
}

// The open device at `path`, opening it when it is not yet.
static std::shared_ptr<LibusbDevice> DeviceAt(const std::string& path, DWORD* error)
{
    if (const auto standIns = StandInList()) {
        std::shared_ptr<LibusbDevice> device = StandInDeviceAt(*standIns, path);
        if (!device) {
            VYN_TRACE("usb", "no stand-in device is listed at %s", path.c_str());
            *error = UsbError::FileNotFound;
        }
        return device;
    }
    OpenDevices& open = Open();
    // Held through the listing and the opening, so that two threads asking for the same path do
    // not both open it; the second finds the first one's device in the table.
    std::lock_guard guard(open.lock);
    // The quick way: an open device is returned without a look at the bus. An unplugged one is
    // still found here until ForgetAbsent or Forget removes it.
    if (auto found = open.byPath.find(path); found != open.byPath.end()) return found->second;
    // A path does not tell the interface class, so devices of all classes are listed and compared
    // by path.
    std::vector<PresentDevice> devices = PresentDevices({});
    std::shared_ptr<LibusbDevice> device;
    const auto present = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.path == path; });
    if (present == devices.end()) {
        VYN_TRACE("usb", "no mapped device is present at %s", path.c_str());
        *error = UsbError::FileNotFound;
    } else if ((device = OpenDevice(*present, error))) {
        open.byPath[path] = device;
    }
    Release(devices);
    return device;
}

static void Forget(const std::shared_ptr<LibusbDevice>& device)
{
    OpenDevices& open = Open();
    std::lock_guard guard(open.lock);
    // The pointer is compared as well as the path. After a replug a new device may stand under the
    // same path, and a late failure on a pipe of the old one must not remove it.
    if (auto found = open.byPath.find(device->path); found != open.byPath.end() && found->second == device)
        open.byPath.erase(found);
}

UsbLibusbPipe* LibusbOpenPipe(const std::string& devicePath, const std::string& pipeName, DWORD* error)
{
    *error = UsbError::FileNotFound;
    uint8_t number = 0;
    // Checked before the device is looked up, so a malformed name does not open and claim an
    // analyzer.
    if (!UsbParsePipeName(pipeName, &number)) {
        VYN_TRACE("usb", "\"%s\" is not a pipe name (PIPE and two hexadecimal digits)", pipeName.c_str());
        return nullptr;
    }
    std::shared_ptr<LibusbDevice> device = DeviceAt(devicePath, error);
    if (!device) return nullptr;
    uint8_t endpoint = 0;
    // On failure here the device stays in the table, open for the next attempt.
    if (!UsbPipeEndpoint(device->entry, device->endpoints, pipeName, &endpoint)) {
        VYN_TRACE("usb", "%s\\%s names no endpoint of interface %d (%zu endpoints)", devicePath.c_str(),
                  pipeName.c_str(), device->interfaceNumber, device->endpoints.size());
        *error = UsbError::FileNotFound;
        return nullptr;
    }
    *error = UsbError::Success;
    // The caller owns the pipe and gives it back to LibusbClosePipe.
    auto* pipe = new UsbLibusbPipe;
    pipe->device = device;
    pipe->name = pipeName;
    pipe->endpoint = endpoint;
    return pipe;
}

// No transfer may still be running on the pipe, since RunTransfer uses its lock and list until the
// end. The device usually stays open through the table; once forgotten there, it closes with its
// last pipe.
void LibusbClosePipe(UsbLibusbPipe* pipe) { delete pipe; }

// Sets the flag on the stack of the RunTransfer that waits, possibly from another thread that is
// handling events. It takes no lock, because Submit and Cancel are called with the pipe's lock
// held.
static void LIBUSB_CALL TransferEnded(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

static int ResultOf(const libusb_transfer& transfer)
{
    switch (transfer.status) {
    case LIBUSB_TRANSFER_COMPLETED: return LIBUSB_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_INTERRUPTED;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    default: return LIBUSB_ERROR_IO;
    }
}

// One asynchronous bulk transfer, waited for here; listed on the pipe while it is submitted, so
// that an abort can cancel it. libusb cancels it on expiry and ends it before the callback runs,
// so the buffer is free again when this returns. A time-out of 0 would mean "forever" to libusb.
static int RunTransfer(UsbLibusbPipe& pipe, unsigned char* buffer, int length, int* done, DWORD timeoutMs)
{
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return LIBUSB_ERROR_NO_MEM;
    // libusb writes here through the callback, so this function must not return between a
    // successful submit and the callback.
    int ended = 0;
    libusb_fill_bulk_transfer(transfer, pipe.device->handle, pipe.endpoint, buffer, length, TransferEnded, &ended,
                              timeoutMs == 0 ? 1 : timeoutMs);
    {
        // Submitting and listing happen under one lock, so an abort comes either before the submit
        // or finds the transfer in the list. It cannot miss one that is already under way.
        std::lock_guard guard(pipe.lock);
        const int rc = Calls().Submit(transfer);
        if (rc != LIBUSB_SUCCESS) {
            // A transfer that was not accepted gets no callback, so it is freed at once.
            libusb_free_transfer(transfer);
            return rc;
        }
        pipe.pending.push_back(transfer);
    }
    // One round of event handling may end some other transfer or none, so a successful return does
    // not mean this one is done; the flag decides.
    while (!ended) {
        const int rc = Calls().HandleEvents(&ended);
        if (rc != LIBUSB_SUCCESS && rc != LIBUSB_ERROR_INTERRUPTED) {
            VYN_TRACE("usb", "handling libusb events failed: %s", libusb_error_name(rc));
            // Cancelling is only a request. The loop goes on afterwards, because buffer and flag
            // stay in libusb's use until the callback has run.
            Calls().Cancel(transfer);
        }
    }
    {
        // Taken off the list under the lock before it is freed below: an abort walks the list with
        // the same lock and so does not cancel a freed transfer.
        std::lock_guard guard(pipe.lock);
        std::erase(pipe.pending, transfer);
        pipe.idle.notify_all();
    }
    *done = transfer->actual_length;
    const int result = ResultOf(*transfer);
    libusb_free_transfer(transfer);
    return result;
}

DWORD LibusbTransfer(UsbLibusbPipe* pipe, UsbDirection direction, void* buffer, DWORD length, DWORD* transferred,
                     DWORD timeoutMs)
{
    // Bit 7 of the address gives the direction: 0x81 is read from, 0x01 is written to.
    const bool endpointIn = (pipe->endpoint & LIBUSB_ENDPOINT_IN) != 0;
    const char* path = pipe->device->path.c_str();
    if (endpointIn != (direction == UsbDirection::In)) {
        VYN_TRACE("usb", "%s\\%s: endpoint 0x%02x cannot %s", path, pipe->name.c_str(), pipe->endpoint,
                  endpointIn ? "write" : "read");
        return UsbError::InvalidParameter;
    }
    // libusb takes the length as an int, so a larger value would turn negative in the cast below.
    if (length > static_cast<DWORD>(INT32_MAX)) {
        VYN_TRACE("usb", "%s\\%s: %u bytes are more than one transfer moves", path, pipe->name.c_str(), length);
        return UsbError::InvalidParameter;
    }
    int done = 0;
    // The byte count is filled in on failure too: a read that timed out after 100 bytes reports
    // Timeout with 100 transferred. The early returns above leave *transferred untouched.
    const int rc = RunTransfer(*pipe, static_cast<unsigned char*>(buffer), static_cast<int>(length), &done, timeoutMs);
    *transferred = done > 0 ? static_cast<DWORD>(done) : 0;
    if (rc != LIBUSB_SUCCESS) {
        VYN_TRACE("usb", "%s\\%s (endpoint 0x%02x): %s of %u bytes failed after %d: %s", path, pipe->name.c_str(),
                  pipe->endpoint, endpointIn ? "read" : "write", length, done, libusb_error_name(rc));
    }
    // Drops the unplugged device from the table, so the next LibusbOpenPipe lists the bus again.
    // This pipe keeps its own hold on the device until it is closed.
    if (rc == LIBUSB_ERROR_NO_DEVICE) Forget(pipe->device);
    return ErrorNumberOf(rc);
}

DWORD LibusbAbortPipe(UsbLibusbPipe* pipe)
{
    std::unique_lock guard(pipe->lock);
    // Cancel returns before the transfer has ended. The thread inside RunTransfer handles the
    // events and takes it off the list, so an abort has to come from a different thread than the
    // transfer. A transfer that ended just now may still be listed; the wait covers it as well.
    for (libusb_transfer* transfer : pipe->pending)
        Calls().Cancel(transfer);
    // The wait gives up the lock, which RunTransfer needs to remove its transfer. With nothing
    // pending it returns at once.
    if (!pipe->idle.wait_for(guard, std::chrono::milliseconds(kAbortWaitMs), [&] { return pipe->pending.empty(); })) {
        VYN_TRACE("usb", "%s\\%s: %zu transfers did not end after their cancellation", pipe->device->path.c_str(),
                  pipe->name.c_str(), pipe->pending.size());
        return UsbError::Timeout;
    }
    return UsbError::Success;
}

DWORD LibusbResetPipe(UsbLibusbPipe* pipe)
{
    if (!pipe->device->handle) return UsbError::Success;  // a test's device: no endpoint to clear
    const int rc = libusb_clear_halt(pipe->device->handle, pipe->endpoint);
    if (rc != LIBUSB_SUCCESS) {
        VYN_TRACE("usb", "%s\\%s: clearing the halt of endpoint 0x%02x failed: %s", pipe->device->path.c_str(),
                  pipe->name.c_str(), pipe->endpoint, libusb_error_name(rc));
    }
    if (rc == LIBUSB_ERROR_NO_DEVICE) Forget(pipe->device);
    return ErrorNumberOf(rc);
}

DWORD LibusbMaxPacketSize(UsbLibusbPipe* pipe)
{
    if (!pipe->device->handle) return kStandInMaxPacketSize;  // a test's device: a high-speed bulk endpoint
    // libusb_get_device adds no reference, so there is nothing to give back.
    const int size = libusb_get_max_packet_size(libusb_get_device(pipe->device->handle), pipe->endpoint);
    if (size < 0) {
        VYN_TRACE("usb", "%s\\%s: no packet size for endpoint 0x%02x: %s", pipe->device->path.c_str(),
                  pipe->name.c_str(), pipe->endpoint, libusb_error_name(size));
        // 0 stands for an unknown size, so a caller must test for it before dividing or rounding
        // by the result.
        return 0;
    }
    return static_cast<DWORD>(size);
}
