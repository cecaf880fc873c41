#include "DemoDevice.h"

#include <cstring>

#include "Blob.h"
#include "TriggerPlan.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"

namespace demo {

namespace {

// The emulator's target kinds (second identity word) that show its internal signals, and those
// whose signals also come as buses.
bool ShowsInternalPod(uint32_t x) { return (x >= 1 && x <= 7) || (x >= 9 && x <= 21); }
bool ShowsInternalBuses(uint32_t x) { return (x >= 1 && x <= 6) || (x >= 9 && x <= 21); }

void SetPod(PodInfo& pod, const char* name, COLORREF color, int first, int last)
{
    pod = PodInfo{};
    std::strncpy(pod.Name, name, sizeof pod.Name - 1);
    pod.Color = color;
    pod.FirstChannel = first;
    pod.LastChannel = last;
}

void SetBus(DeviceBus& bus, const char* name, int word, DWORD mask, int flag)
{
    bus = DeviceBus{};
    std::strncpy(bus.Name, name, sizeof bus.Name - 1);
    bus.Mask.Words[word] = mask;
    bus.Flag = flag;
}

}  // namespace

CDemoDevice::CDemoDevice(CDemoDriver& driver) : driver_(driver)
{
    for (int g = 0; g < 2; ++g) {
        groups_[g] = std::make_unique<CSimpleDataManager>(g);
        groups_[g]->Settings() = settings_;
    }
}

CDemoDevice::~CDemoDevice()
{
    VLI_Close();
    if (window_ && window_->GetSafeHwnd()) window_->DestroyWindow();
}

BOOL CDemoDevice::VLI_GetDevInf(DeviceInfo* info)
{
    info->Flags = 0;
    std::memset(info->ModelName, 0, sizeof info->ModelName);
    std::strcpy(info->ModelName, "QXK4164");
    info->DriverValue = kDriverValue;
    SetPod(info->Pods[0], "Pod A", 0xBABABA, 0, 15);
    SetPod(info->Pods[1], "Pod B", 0x336696, 16, 31);
    info->PodCount = 2;
    if (ShowsInternalPod(driver_.SecondIdentity())) {
        SetPod(info->Pods[2], "内部信号", 0x2356FF, 32, 63);
        info->PodCount = 3;
    }
    return TRUE;
}

BOOL CDemoDevice::VLI_GetDevStatus(DeviceStatus* status)
{
    // While the set-up window is open the settings are being edited: no poll, no reconnect. The
    // window goes with the host's sampling page, and the polls come back.
    driver_.Poll(*status, settings_, !setupOpen_);
    for (auto& g : groups_)
        g->Settings() = settings_;
    status->FreqCountA = status->FreqCountB = 0;
    status->PodMask = 0;
    return TRUE;
}

BOOL CDemoDevice::VLI_GetBusList(DeviceBus* buses, int* count)
{
    SetBus(buses[0], "myBus0", 0, 0xFFFFFFFF, 1);
    *count = 1;
    if (ShowsInternalBuses(driver_.SecondIdentity())) {
        static const struct {
            const char* name;
            DWORD mask;
        } kInternal[] = {{"Addr", 0x000FFFFF}, {"PSEN", 0x00100000}, {"ALE", 0x00200000},
                         {"RD", 0x00400000},   {"WR", 0x00800000},   {"P0", 0xFF000000}};
        for (const auto& b : kInternal)
            SetBus(buses[(*count)++], b.name, 1, b.mask, 0);
    }
    driver_.UseInternalSignalMaps();
    return TRUE;
}

CWnd* CDemoDevice::VLI_GetSetupWnd(CWnd* parent, const DeviceBus*, int)
{
    if (setupOpen_) return window_.get();
    // Made anew for each sampling page: the last one's window went with its page.
    CSetupAnalyzDlg::RegisterTemplate(AfxGetInstanceHandle());
    auto window = std::make_unique<CSetupAnalyzDlg>(settings_, [this] { return driver_.Model(); });
    window->OnClosed([this] { setupOpen_ = false; });
    setupOpen_ = true;
    if (!window->Create(parent)) {
        setupOpen_ = false;
        return nullptr;
    }
    window_ = std::move(window);
    return window_.get();
}

// A table the analyzer's steps cannot give as meant is refused with the reason, and so is the
// start after it: a capture on the trigger the analyzer held before would pass for one on this.
BOOL CDemoDevice::VLI_SetTrigger(const TriggerStep* steps, int count)
{
    if (count < 1) {
        // nothing to load (the external trigger has no records): the analyzer keeps its steps
        triggerRefused_ = false;
        return TRUE;
    }
    if (!steps) {
        VYN_TRACE("QXK4164", "trigger: %d records and no table", count);
        return FALSE;
    }
    const TriggerPlan plan = PlanTriggerTable(steps, count);
    triggerRefused_ = plan.refusal != TriggerRefusal::None;
    if (triggerRefused_) {
        VYN_TRACE("QXK4164", "trigger of %d records refused: %s", count,
                  TriggerRefusalText(plan.refusal, false).c_str());
        // the program hears of the refusal only from the driver: it does not look at the result
        const bool chinese = vyn::ui::GetResourceLanguage() != vyn::ui::kLangEnglish;
        driver_.Alert(TriggerRefusalText(plan.refusal, chinese).c_str());
        return FALSE;
    }
    return driver_.SetTrigger(plan.steps.data(), int(plan.steps.size())) ? TRUE : FALSE;
}

BOOL CDemoDevice::VLI_Serialize(int mode, void* p)
{
    CSimpleDataManager* const groups[2] = {Groups(0), Groups(1)};
    switch (mode) {
    case 0: *static_cast<int*>(p) = int(kBlobSize); return TRUE;
    case 1:
        if (ReadBlob(static_cast<const uint8_t*>(p), settings_, groups)) return TRUE;
        VYN_TRACE("QXK4164", "settings blob: its size is not the %u bytes of this analyzer's", unsigned(kBlobSize));
        return FALSE;
    case 2: WriteBlob(static_cast<uint8_t*>(p), settings_, groups); return TRUE;
    default: return FALSE;
    }
}

BOOL CDemoDevice::VLI_Start(const DeviceBus* buses, int count)
{
    if (triggerRefused_) {
        VYN_TRACE("QXK4164", "start: refused, the trigger was not taken");
        return FALSE;
    }
    for (int g = 0; g < 2; ++g) {
        DWORD mask = 0;
        for (int i = 0; i < count; ++i)
            mask |= buses[i].Mask.Words[g];
        groups_[g]->SetChannelMask(mask);
    }
    return driver_.Arm(settings_) ? TRUE : FALSE;
}

BOOL CDemoDevice::VLI_ReadData()
{
    CSimpleDataManager* const groups[2] = {Groups(0), Groups(1)};
    return driver_.StopAndRead(settings_, groups) ? TRUE : FALSE;
}

BOOL CDemoDevice::VLI_Close()
{
    driver_.Release();
    return TRUE;
}

BOOL CDemoDevice::VLI_GetTrigCaps(DWORD* caps)
{
    *caps = kTrigCaps;
    return TRUE;
}

BOOL CDemoDevice::VLI_GetTrigPos(LONGLONG* position)
{
    *position = driver_.TriggerPosition(settings_) & 0xFFFFFFFF;
    return TRUE;
}

BOOL CDemoDevice::VLI_GetDataManager(int group, CGetData** data)
{
    if (group < 0 || group > 1) return FALSE;
    *data = groups_[group].get();
    return TRUE;
}

BOOL CDemoDevice::VLI_GetSampleRate(float* rate)
{
    *rate = float(settings_.S[CaptureSettings::kRate]);
    return TRUE;
}

}  // namespace demo
