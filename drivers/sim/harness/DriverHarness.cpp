/*
 * Loads a driver library, takes a device from its factory function and drives it through the calls
 * a host would make, against a simulated analyzer on the process-wide USB bus. OpenDocument comes
 * first, because it fetches the sample store that Mismatches reads; Capture then arms the trigger
 * and polls until the driver is idle. Mismatches lines the stored samples up with the model's by
 * their trigger positions. The free functions at the end build trigger records for Capture.
 */
#include "DriverHarness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/usb/UsbSimBus.h"

namespace vynsim {

CDriverHarness::CDriverHarness(const char* driverName, std::shared_ptr<ISimCaptureModel> simModel,
                               const std::string& hardwareFolder)
    : model(std::move(simModel))
{
    // Simulated time moves on as the analyzer is polled, so a large step lets a capture finish
    // within few polls.
    if (model) model->SetSamplesPerPoll(65536);
    const std::string folder = hardwareFolder.empty() ? std::string(VYN_HARDWARE_DIR) : hardwareFolder;
    const std::string path = folder + "/lib" + driverName + ".so";
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) ADD_FAILURE() << dlerror();
    // A failed load or lookup is not thrown: device stays null, and the other methods need it
    // non-null.
    auto create = library ? reinterpret_cast<CreateDeviceProc>(dlsym(library, kCreateDeviceSymbol)) : nullptr;
    if (create) device = create(0);
}

CDriverHarness::~CDriverHarness()
{
    // The device's code, its destructor included, lives in the library, so it must be closed and
    // deleted before dlclose unmaps that code.
    if (device) {
        device->VLI_Close();
        delete device;
    }
    if (library) dlclose(library);
    // The bus is shared by the process; emptying it keeps this analyzer from being found by the
    // next test's driver.
    CSimUsbBus::Instance().DetachAll();
}

// The status returned was read before VLI_Configure ran, so the pass that configures still reports
// the unconfigured state and only a later pass can show the result. This is why callers poll more
// than once.
DeviceStatus CDriverHarness::Poll()
{
    DeviceStatus status{};
    DWORD caps = 0;
    device->VLI_GetDevStatus(&status);
    device->VLI_GetTrigCaps(&caps);
    if (status.State == kDeviceUnconfigured) device->VLI_Configure();
    return status;
}

void CDriverHarness::OpenDocument()
{
    std::vector<DeviceBus> buses(kMaxDeviceBuses);
    int count = 0;
    device->VLI_GetBusList(buses.data(), &count);
    DeviceInfo info{};
    device->VLI_GetDevInf(&info);
    for (int i = 0; i < 3 && Poll().State != kDeviceReady; ++i) {}
    float rate = 0;
    device->VLI_GetSampleRate(&rate);
    device->VLI_GetDataManager(0, &store);
    device->VLI_SetLanguage(936);
}

bool CDriverHarness::LoadBlob(std::vector<uint8_t> blob)
{
    // The driver gets a writable pointer; taking the blob by value keeps the caller's copy
    // unchanged.
    return device->VLI_Serialize(kSerializeLoadBlob, blob.data()) != 0;
}

bool CDriverHarness::Capture(const std::vector<TriggerStep>& trigger, DWORD busMask, int maxPolls)
{
    Poll();  // a pass of the acquisition thread (loads the image the settings need)
    Poll();
    device->VLI_SetTrigger(trigger.data(), int(trigger.size()));
    DeviceInfo info{};
    device->VLI_GetDevInf(&info);
    DeviceBus bus{};
    std::snprintf(bus.Name, sizeof bus.Name, "Bus");
    bus.Mask.Words[0] = busMask;
    bus.Flag = 1;
    device->VLI_Start(&bus, 1);
    for (int i = 0; i < maxPolls; ++i) {
        const DeviceStatus status = Poll();
        if (status.State == kDeviceOffline) return false;
        if (status.CaptureState == kCaptureIdle) {
            const BOOL read = device->VLI_ReadData();
            LONGLONG position = 0;
            float rate = 0;
            device->VLI_GetTrigPos(&position);
            device->VLI_GetSampleRate(&rate);
            return read != 0;
        }
    }
    return false;
}

long long CDriverHarness::Mismatches(DWORD busMask, std::string* first)
{
    const SimCaptureRecord record = model->LastCapture();
    const DWORD compare = busMask & model->ComparableChannels();
    LONGLONG trigger = 0;
    device->VLI_GetTrigPos(&trigger);
    const LONGLONG end = store->GetEnd();
    // Maps store position 0 to the model's sample number. With the model's trigger at sample 5000
    // and the driver's at position 1000, origin is 4000 and position 10 is compared with sample
    // 4010. A negative origin means no alignment is possible, so the whole store counts as wrong,
    // or 1 if it is empty.
    const long long origin = (long long)record.triggerSample - trigger;
    if (origin < 0) return end ? end : 1;
    long long bad = 0;
    for (LONGLONG j = 0; j < end; ++j) {
        const DWORD got = store->GetSample(j) & compare;
        const DWORD want = model->ExpectedSample(uint64_t(origin + j)) & compare;
        // The increment must stay ahead of the test of first, or mismatches would go uncounted
        // when no text is wanted.
        if (got != want && bad++ == 0 && first) {
            char text[160];
            std::snprintf(text, sizeof text, "position %lld of %lld (trigger %lld): got %08X want %08X", (long long)j,
                          (long long)end, (long long)trigger, got, want);
            *first = text;
        }
    }
    return bad;
}

static TriggerStep Step(WORD condition, DWORD mask, DWORD value, WORD kind)
{
    TriggerStep s{};
    s.Mask.Words[0] = mask;
    s.Value.Words[0] = value;
    s.Condition = condition;
    s.ThenAction = 0x10;  // capture: the trigger fires
    s.ProgramType = kind;
    return s;
}

std::vector<TriggerStep> ImmediateTrigger() { return {Step(1, 0, 0, 0x0001)}; }

std::vector<TriggerStep> EdgeTrigger(int channel, bool rising)
{
    constexpr WORD kEqual = 2;
    constexpr WORD kEdge = 0x80;
    const DWORD bit = 1u << channel;
    // The value is the level after the edge: for channel 3, rising gives mask 8 and value 8,
    // falling gives mask 8 and value 0.
    return {Step(kEqual | kEdge, bit, rising ? bit : 0, rising ? 0x0002 : 0x0004)};
}

std::vector<TriggerStep> PatternTrigger(DWORD mask, DWORD value) { return {Step(2, mask, value, 0x0010)}; }

std::vector<TriggerStep> CompiledEdgeTrigger(int channel, bool rising)
{
    const DWORD bit = 1u << channel;
    std::vector<TriggerStep> steps = CompiledChangeTrigger(bit, rising ? 0 : bit, rising ? bit : 0);
    // Only the first of the three records carries the edge kind; the others keep 0.
    steps[0].ProgramType = rising ? 0x0002 : 0x0004;
    return steps;
}

std::vector<TriggerStep> CompiledChangeTrigger(DWORD mask, DWORD before, DWORD after)
{
    constexpr WORD kEqual = 2;
    constexpr WORD kEdge = 0x80;
    constexpr BYTE kCapture = 0x10;
    // Zeroed records leave ElseStep at 0 in the first two, so only the branches that matter are
    // filled in below.
    std::vector<TriggerStep> steps(3);
    // 0: the value before the change; 1: the change to the value after it fires; 2: closing
    steps[0].Mask.Words[0] = mask;
    steps[0].Value.Words[0] = before & mask;
    steps[0].Condition = kEqual;
    steps[0].ThenStep = 1;
    steps[1].Mask.Words[0] = mask;
    steps[1].Value.Words[0] = after & mask;
    steps[1].Condition = kEqual | kEdge;
    steps[1].ThenStep = 2;
    steps[1].ThenAction = kCapture;
    steps[2].ThenStep = steps[2].ElseStep = 2;
    steps[2].ThenAction = steps[2].ElseAction = kCapture;
    return steps;
}

}  // namespace vynsim
