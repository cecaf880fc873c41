#include "drivers/gen1/QX7134/QX7134Device.h"

#include "SelfTestPrompt.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "PortLib.h"
#include "TriggerCheck.h"
#include "drivers/gen1/common/Gen1Device.h"
#include "drivers/gen1/common/InterfaceClass.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"

namespace qx7134 {

namespace {

constexpr char kModelName[] = "QX7134";
constexpr int kChineseCodePage = 936;
constexpr int kDriverValue = 255;
constexpr WORD kUsbVersion = 0x11;
constexpr int kMaxBlobArchive = 64 << 20;  // far beyond two stores of 2048 records

// What the driver last sent to the analyzer, and the calibration: one analyzer per driver.
struct DriverState {
    std::mutex lock;
    Calibration calibration;
    bool calibrated = false;  // the calibration of the analyzer present is loaded
    // the analyzer whose self-test failed or was cancelled: not tested again until it is unplugged
    std::optional<uint32_t> selfTestRefused;
    bool configured = false;
    // the code page the host gave; until it gives one, the program's language of the moment
    std::optional<int> codePage;
    float rate = 0;
    float thresholdA = NAN;
    float thresholdB = NAN;
};
DriverState& State()
{
    static DriverState state;
    return state;
}

// The library's start: the port library looks for QX7134 analyzers of their interface class
// ({77F49320-16EF-11D2-AD51-006097B514DD}, shared with the QX4100 family).
struct CQX7134App {
    CQX7134App() { InitializeInterfaceOfModel(&gen1::kQX4100InterfaceClass, kModelName); }
} theApp;

// Under the state's lock. The host tells its language only after the first configure, which may
// already start the self-test: until then the texts follow the program's own language.
bool SpeaksChinese(const DriverState& state)
{
    if (state.codePage) return *state.codePage == kChineseCodePage;
    return vyn::ui::GetResourceLanguage() != vyn::ui::kLangEnglish;
}

const char* Text(const char* chinese, const char* english)
{
    std::lock_guard guard(State().lock);
    return SpeaksChinese(State()) ? chinese : english;
}

// The merged runs of a store move into another by way of its archive form.
void CopyStore(CArrayDataManager& from, CArrayDataManager& to)
{
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        from.Serialize(out);
        out.Close();
    }
    CMemFile in(file.Data().data(), UINT(file.Data().size()));
    CArchive ar(&in, CArchive::load);
    to.Serialize(ar);
}

}  // namespace

CQX7134Device::CQX7134Device(std::string imageFolder)
    : m_imageFolder(std::move(imageFolder)),
      m_prompt(std::make_shared<CUiSelfTestPrompt>([] {
          std::lock_guard guard(State().lock);
          return SpeaksChinese(State());
      }))
{
    {
        std::lock_guard guard(State().lock);
        State().codePage.reset();  // a new device is told again
    }
    m_setup.m_nRateIndex = 0;
    m_setup.m_nUnit = 2;
    m_setup.m_fMaxRateMHz = 500.0f;
    m_setup.m_nDepthIndex = -1;
    const int pods[4] = {0, 1, 1, 0};
    std::memcpy(m_setup.m_nReserved3, pods, sizeof pods);
    m_setup.m_nPods = 1;
    m_setup.m_nBaseRate = 100000000;
    m_setup.m_fMinThreshold = -6.0f;
    m_setup.m_fMaxThreshold = 6.0f;
    m_setup.m_rates.Add(200000000);
    m_setup.m_rates.Add(500000000);
    m_setup.m_depths.Add(kDefaultDepth);
    UseDefaultSettings();
}

void CQX7134Device::UseDefaultSettings()
{
    m_setup.SetValues(kDefaultStartMode, kDefaultTriggerPosition, kDefaultRate, kDefaultThreshold, kDefaultThreshold);
}

CQX7134Device::~CQX7134Device()
{
    m_selfTest.Stop();
    if (m_setup.GetSafeHwnd()) m_setup.DestroyWindow();
}

void CQX7134Device::SetSelfTestPrompt(std::shared_ptr<ISelfTestPrompt> prompt)
{
    if (prompt) m_prompt = std::move(prompt);
}

// ---- Information and status ------------------------------------------------------------------

BOOL CQX7134Device::VLI_GetDevInf(DeviceInfo* info)
{
    if (!info) return FALSE;
    *info = DeviceInfo{};
    info->PodCount = 3;
    gen1::SetPod(info->Pods[0], "POD A", 0x00FFFF, 0, 16);
    gen1::SetPod(info->Pods[1], "POD B", 0x66CC, 16, 16);
    gen1::SetPod(info->Pods[2], "Clk", 0x6633, 32, 2);
    for (int i = 0; i < 3; ++i)
        info->Pods[i].Enabled = 0;
    std::snprintf(info->ModelName, sizeof info->ModelName, "%s", kModelName);
    info->DriverValue = kDriverValue;
    info->UsbVersion = kUsbVersion;
    DeviceInformation device;
    if (m_link.ReadDeviceInformation(&device)) {
        info->FirmwareVersion = device.firmware;
        info->VersionWord = device.version;
        info->AlgorithmVersion = device.version;
        std::snprintf(info->SerialNumber, sizeof info->SerialNumber, "%X", unsigned(device.deviceNumber));
    }
    return TRUE;
}

BOOL CQX7134Device::VLI_GetDevStatus(DeviceStatus* status)
{
    if (!status) return FALSE;
    DriverState& state = State();
    *status = DeviceStatus{};  // the whole record on every call: nothing of an earlier poll stays
    status->CaptureState = kCaptureIdle;
    uint8_t bytes[kStatusBytes] = {};
    if (!m_link.ReadRegister(kRegControl, kStatusBytes, bytes)) {
        status->State = kDeviceOffline;
        std::lock_guard guard(state.lock);
        state.configured = false;
        state.calibrated = false;
        state.selfTestRefused.reset();  // a new analyzer, or this one plugged in again
        return TRUE;
    }
    const uint32_t word = GetU32(bytes);
    status->DriverByte9 = 0;
    status->DriverByte8 = 1;
    status->Progress = BYTE(word >> 8);
    bool configured = false;
    bool calibrated = false;
    {
        std::lock_guard guard(state.lock);
        configured = state.configured;
        calibrated = state.calibrated;
    }
    if (configured) {
        status->State = kDeviceReady;
    } else {
        DeviceInformation info;
        const bool read = m_link.ReadDeviceInformation(&info);
        // ready only once a configuration has loaded the calibration: an image loaded by the
        // self-test, or before this program ran, still needs VLI_Configure
        status->State =
            read && info.configured && calibrated && !m_selfTest.Running() ? kDeviceReady : kDeviceUnconfigured;
        if (!read || info.presence != kPresentAndUsable) status->State = kDeviceOffline;
        std::lock_guard guard(state.lock);
        state.configured = status->State == kDeviceReady;
    }
    status->CaptureState = (word & kStatusRunning) ? kCaptureRunning : kCaptureIdle;
    status->Triggered = (word & kStatusTriggered) ? 1 : 0;
    uint8_t levels[kLevelsBytes] = {};
    if (m_link.ReadRegister(kRegLevels, kLevelsBytes, levels)) {
        status->Levels.Words[0] = GetU32(levels + 1);
        status->Levels.Words[1] = levels[5];
        status->PrevLevels.Words[0] = GetU32(levels + 6);
        status->PrevLevels.Words[1] = levels[10];
    }
    status->FreqCountA = GetU32(bytes + 4);
    status->FreqCountB = GetU32(bytes + 8);
    if (status->State != kDeviceReady) return TRUE;

    // settings the page changed since they were sent
    const CSetupDlg::Values page = m_setup.GetValues();
    const float rate = page.rate;
    float sentRate = 0;
    bool thresholdsChanged = false;
    {
        std::lock_guard guard(state.lock);
        sentRate = state.rate;
        thresholdsChanged = state.thresholdA != page.thresholdA || state.thresholdB != page.thresholdB;
    }
    if (rate != sentRate) {
        if (rate <= kBaseRate && sentRate <= kBaseRate) {
            const auto clock = ClockRecord(rate);
            m_link.WriteRegister(kRegClock, clock.data(), int(clock.size()));
            std::lock_guard guard(state.lock);
            state.rate = rate;
        } else {
            VLI_Configure();  // another image
            return TRUE;
        }
    }
    if (thresholdsChanged) WriteDac();
    return TRUE;
}

BOOL CQX7134Device::VLI_GetBusList(DeviceBus* buses, int* count)
{
    if (!buses || !count) return FALSE;
    // the name and mask only: the flag stays as the host passed it
    const struct {
        const char* name;
        DWORD mask;
    } kBuses[] = {{"MyBus0", 0x1}, {"MyBus1", 0xFFFF}};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(buses[i].Name, sizeof buses[i].Name, "%s", kBuses[i].name);
        buses[i].Mask = ChannelMask{};
        buses[i].Mask.Words[0] = kBuses[i].mask;
    }
    *count = 2;
    return TRUE;
}

BOOL CQX7134Device::VLI_SetLanguage(int codePage)
{
    {
        std::lock_guard guard(State().lock);
        State().codePage = codePage;
    }
    m_setup.SetLanguage(uint32_t(codePage));
    return TRUE;
}

CWnd* CQX7134Device::VLI_GetSetupWnd(CWnd* parent, const DeviceBus*, int)
{
    if (m_setup.GetSafeHwnd()) m_setup.DestroyWindow();
    if (!m_setup.CreateDlg()) {
        VYN_TRACE(kTraceArea, "set-up page: the dialog was not created");
        return nullptr;
    }
    m_setup.SetParent(parent);
    return &m_setup;
}

// ---- Configuration ---------------------------------------------------------------------------

std::string CQX7134Device::ImagePath(Image image) const { return m_imageFolder + "/QX7134/" + ImageFileName(image); }

bool CQX7134Device::WriteDac()
{
    DriverState& state = State();
    const CSetupDlg::Values page = m_setup.GetValues();
    Calibration calibration;
    {
        std::lock_guard guard(state.lock);
        calibration = state.calibration;
        state.thresholdA = page.thresholdA;
        state.thresholdB = page.thresholdB;
    }
    const auto dac = DacRecord(page.thresholdA, page.thresholdB, calibration);
    return m_link.WriteRegister(kRegDac, dac.data(), int(dac.size()));
}

// Loads the calibration of the analyzer present. On first use it starts the self-test on its own
// thread and answers false: the analyzer stays unconfigured, and the acquisition thread's next
// passes call again until the test has written the calibration file.
bool CQX7134Device::EnsureCalibration()
{
    if (m_selfTest.Running()) {
        VYN_TRACE(kTraceArea, "configure: the self-test is still running");
        return false;
    }
    DeviceInformation info;
    if (!m_link.ReadDeviceInformation(&info)) return false;
    if (auto calibration = LoadCalibration(CalibrationFilePath(), info.deviceNumber)) {
        std::lock_guard guard(State().lock);
        State().calibration = *calibration;
        State().calibrated = true;
        return true;
    }
    {
        std::lock_guard guard(State().lock);
        if (State().selfTestRefused == info.deviceNumber) {
            VYN_TRACE(kTraceArea, "configure: the self-test of device %X failed or was cancelled; plug it in again",
                      unsigned(info.deviceNumber));
            return false;
        }
    }
    // the notices speak the language of the moment the test starts
    SelfTestNotices notices{
        Text("首次使用需要进行自检测试，这个过程需要几分钟。", "Test at first using,It will take a few minutes."),
        Text("自检测试完毕。", "Finish testing."), Text("自检测试失败。", "Testing failed.")};
    const uint32_t deviceNumber = info.deviceNumber;
    m_selfTest.Start([this, deviceNumber, notices](const std::atomic<bool>& stop) {
        RunFirstUseSelfTest(deviceNumber, notices, stop);
    });
    return false;
}

// On the self-test's thread: the notices, the 100 MHz image the test needs, the sweeps and the
// calibration file.
void CQX7134Device::RunFirstUseSelfTest(uint32_t deviceNumber, const SelfTestNotices& notices,
                                        const std::atomic<bool>& stopRequested)
{
    CStoppablePrompt prompt(*m_prompt, stopRequested);
    prompt.Notify(notices.starting);
    std::optional<Calibration> calibration;
    if (m_link.DownloadImage(ImagePath(Image::Mhz100))) calibration = RunSelfTest(m_link, prompt);
    const bool saved = calibration && SaveCalibration(CalibrationFilePath(), deviceNumber, *calibration);
    const bool cancelledByUser = !saved && !stopRequested && prompt.Cancelled();  // asked before Done resets it
    prompt.Done();
    if (!saved) {
        if (stopRequested) return;  // the device object ends; a later one tests again
        {
            std::lock_guard guard(State().lock);
            State().selfTestRefused = deviceNumber;
        }
        // The user's Cancel is no fault of the analyzer: nothing to report, and plugging it in
        // again tests it again.
        if (cancelledByUser) {
            VYN_TRACE(kTraceArea, "self-test of device %X cancelled by the user", unsigned(deviceNumber));
            return;
        }
        prompt.Notify(notices.failed);
        return;
    }
    prompt.Notify(notices.finished);
}

BOOL CQX7134Device::VLI_Configure()
{
    if (!EnsureCalibration()) {
        VYN_TRACE(kTraceArea, "configure: no calibration, the analyzer stays unconfigured");
        return FALSE;
    }
    const float rate = m_setup.GetValues().rate;
    const Image image = ImageFor(rate);
    if (image == Image::None) {
        VYN_TRACE(kTraceArea, "configure: no image samples at %.0f Hz", double(rate));
        return FALSE;
    }
    if (!m_link.DownloadImage(ImagePath(image))) return FALSE;
    {
        std::lock_guard guard(State().lock);
        State().configured = false;
        State().rate = rate;
    }
    const auto clock = ClockRecord(rate);
    m_link.WriteRegister(kRegClock, clock.data(), int(clock.size()));
    WriteDac();
    return TRUE;
}

// ---- Capture ---------------------------------------------------------------------------------

// A table the register cannot give exactly is refused with the reason, and so is the start after
// it: a capture on the trigger the analyzer held before would pass for one on this trigger.
BOOL CQX7134Device::VLI_SetTrigger(const TriggerStep* steps, int count)
{
    if (!steps || count < 1) {
        VYN_TRACE(kTraceArea, "trigger: %d records", count);
        return FALSE;
    }
    m_triggerRefused = !RegisterTakes(steps, count);
    if (m_triggerRefused) {
        VYN_TRACE(kTraceArea, "trigger of %d records refused: %s", count, TriggerRefusalText(false).c_str());
        // the program hears of the refusal only from the driver: it does not look at the result
        if (vyn::ui::HasApplication())
            AfxMessageBox(Text(TriggerRefusalText(true).c_str(), TriggerRefusalText(false).c_str()),
                          MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    const auto record = PackTrigger(steps, count);
    return m_link.WriteRegister(kRegTrigger, record.data(), int(record.size()));
}

uint32_t CQX7134Device::Depth(const CSetupDlg::Values& page)
{
    return page.depth > 0 && page.depth <= kRingRecords ? page.depth : kDefaultDepth;
}

BOOL CQX7134Device::VLI_Start(const DeviceBus*, int)
{
    if (m_triggerRefused) {
        VYN_TRACE(kTraceArea, "start: refused, the trigger was not taken");
        return FALSE;
    }
    const CSetupDlg::Values page = m_setup.GetValues();
    uint8_t count[2];
    PutU16(count, PreTriggerCount(Depth(page), page.triggerPosition));
    m_link.WriteRegister(kRegPreTrigger, count, 2);
    m_link.WriteRegisterByte(kRegControl, kControlArm, true);
    return m_link.WriteRegisterByte(kRegControl, page.startMode ? kControlStartMode1 : kControlStart, true);
}

BOOL CQX7134Device::VLI_ReadData()
{
    float rate = 0;
    {
        std::lock_guard guard(State().lock);
        rate = State().rate;  // the records are laid out for the rate programmed
    }
    const int c = RecordsPerGroup(rate);
    m_link.WriteRegisterByte(kRegControl, kControlStop, true);
    uint8_t flags[kFlagsBytes] = {};
    uint8_t pointers[4] = {};
    const bool pointersRead =
        m_link.ReadRegister(kRegControl, kFlagsBytes, flags) && m_link.ReadRegister(kRegPointers, 4, pointers);
    const ReadOutPlan plan = PlanReadOut(flags[0], int16_t(GetU16(pointers)), int16_t(GetU16(pointers + 2)), c);
    uint8_t first[2];
    PutU16(first, uint32_t(plan.first));
    m_link.WriteRegister(kRegFirstRecord, first, 2);
    const uint8_t readOut[2] = {kControlReadOut, 0};
    m_link.WriteRegister(kRegControl, readOut, 2, true);
    std::vector<uint8_t> records(size_t(plan.records) * kRecordBytes);
    if (!pointersRead || !m_link.BulkRead(kRegRecords, uint32_t(records.size()), records.data())) {
        // no records came: no capture rather than the previous one or unread bytes
        VYN_TRACE(kTraceArea, "read-out: %d records not read", plan.records);
        m_group0.Clear();
        m_group1.Clear();
        m_triggerPosition = -1;
        return FALSE;
    }
    DecodedCapture capture = DecodeRecords(records.data(), plan.records, c, plan.triggerIndex);
    m_triggerPosition = capture.triggerPosition;
    m_group0.Replace(std::move(capture.group0), m_triggerPosition);
    m_group1.Replace(std::move(capture.group1), m_triggerPosition);
    return TRUE;
}

BOOL CQX7134Device::VLI_GetTrigCaps(DWORD* caps)
{
    if (caps) *caps = kTriggerCaps;
    return TRUE;
}

BOOL CQX7134Device::VLI_GetTrigPos(LONGLONG* position)
{
    if (position) *position = m_triggerPosition;
    return TRUE;
}

BOOL CQX7134Device::VLI_GetDataManager(int group, CGetData** data)
{
    if (!data || (group != 0 && group != 1)) return FALSE;
    *data = group == 0 ? &m_group0 : &m_group1;
    return TRUE;
}

BOOL CQX7134Device::VLI_GetSampleRate(float* rate)
{
    if (rate) *rate = m_setup.GetValues().rate;
    return TRUE;
}

// ---- Settings blob ---------------------------------------------------------------------------

BOOL CQX7134Device::VLI_Serialize(int mode, void* p)
{
    if (!p) return FALSE;
    switch (mode) {
    case kSerializeQuerySize: return QuerySize(static_cast<int*>(p));
    case kSerializeStoreBlob: return StoreBlob(static_cast<uint8_t*>(p));
    case kSerializeLoadBlob: return LoadBlob(static_cast<const uint8_t*>(p));
    default: return FALSE;
    }
}

// The blob is made whole here and kept, so that mode 2 writes exactly the size announced even
// when a capture ends between the two calls.
BOOL CQX7134Device::QuerySize(int* size)
{
    const bool kept = m_blob.Snapshot(kBlobTag, [&](CArchive& ar) {
        m_setup.Serialize(ar);
        m_group0.Serialize(ar);
        m_group1.Serialize(ar);
        const uint64_t trigger = uint64_t(m_triggerPosition.load());
        ar << int32_t(trigger) << int32_t(trigger >> 32);
    });
    *size = m_blob.Size();
    return kept ? TRUE : FALSE;
}

// The blob's first int counts the archive's bytes after it (the size less 4).
BOOL CQX7134Device::StoreBlob(uint8_t* blob)
{
    const int size = m_blob.Size();
    if (!m_blob.Store(blob)) {
        VYN_TRACE(kTraceArea, "settings blob: stored before its size was asked");
        return FALSE;
    }
    PutU32(blob, uint32_t(size - gen1::kBlobSizeField));
    return TRUE;
}

// Every section is read and checked before any setting or sample changes.
BOOL CQX7134Device::LoadBlob(const uint8_t* blob)
{
    const int32_t length = int32_t(GetU32(blob));
    if (length < gen1::kBlobTagField || length > kMaxBlobArchive) {
        VYN_TRACE(kTraceArea, "settings blob: archive length %d", int(length));
        return FALSE;
    }
    CSetupDlg setup;
    setup.m_rates.Copy(m_setup.m_rates);
    setup.m_fMinThreshold = m_setup.m_fMinThreshold;
    setup.m_fMaxThreshold = m_setup.m_fMaxThreshold;
    CArrayDataManager group0;
    CArrayDataManager group1;
    LONGLONG trigger = -1;
    try {
        CMemFile file(blob + gen1::kBlobSizeField, UINT(length));
        CArchive ar(&file, CArchive::load);
        int tag = 0;
        ar >> tag;
        if (tag != kBlobTag) {
            VYN_TRACE(kTraceArea, "settings blob: tag %d is not the QX7134's", tag);
            return FALSE;
        }
        setup.Serialize(ar);
        group0.Serialize(ar);
        group1.Serialize(ar);
        uint32_t low = 0;
        uint32_t high = 0;
        ar >> low >> high;
        trigger = LONGLONG(uint64_t(high) << 32 | low);
    } catch (const CException&) {
        VYN_TRACE(kTraceArea, "settings blob: it ends early");
        return FALSE;
    }
    if (trigger < -1 || trigger > group0.GetEnd() || group0.GetEnd() != group1.GetEnd()) {
        VYN_TRACE(kTraceArea, "settings blob: trigger position %lld outside the capture", (long long)trigger);
        return FALSE;
    }
    // Settings out of range would program the analyzer wrongly: the model's defaults take their
    // place and the capture still opens.
    if (setup.LoadedOutOfRange()) {
        UseDefaultSettings();
        bool chinese = true;
        {
            std::lock_guard guard(State().lock);
            chinese = SpeaksChinese(State());
        }
        gen1::TellSettingsDefaulted(kTraceArea, "QX7134", chinese);
    } else {
        m_setup.TakeSettings(setup);
    }
    CopyStore(group0, m_group0);
    CopyStore(group1, m_group1);
    m_triggerPosition = trigger;
    return TRUE;
}

}  // namespace qx7134

VYN_EXPORT ILogicDevice* CreateDevice(int)
{
    CResourceScope scope(AfxGetInstanceHandle());
    const std::string folder = gen1::LibraryFolderOf(reinterpret_cast<const void*>(&CreateDevice));
    return new (std::nothrow) qx7134::CQX7134Device(folder);
}

// What VLI_SetTrigger would refuse, asked before the table is confirmed.
VYN_EXPORT int CheckTrigger(ILogicDevice*, const TriggerStep* steps, int count, char* text, int size)
{
    if (steps == nullptr || count < 1 || qx7134::RegisterTakes(steps, count)) return 1;
    const std::string chinese = qx7134::TriggerRefusalText(true), english = qx7134::TriggerRefusalText(false);
    return GiveTriggerCheck(qx7134::Text(chinese.c_str(), english.c_str()), text, size);
}
