/*
 * Turns the host's calls into work on the controller, the sample store and the settings record. A
 * status poll also brings the analyzer up: it sees to the FPGA image and sets the thresholds once
 * per connection. A start sets image, sampling registers, trigger and thresholds in that order and
 * then runs; a read-out stops the capture and fills the store, which serialization writes after
 * the settings. The set-up page edits the same record, so device work goes by copies taken under
 * the settings lock, while m_captured remembers the settings the stored capture belongs to.
 */
#include "drivers/gen2/QXK8322A/QXK8322ADevice.h"

#include <cstring>
#include <new>

#include "CmdProtocol.h"
#include "ProgressDialog.h"
#include "ThresholdSweep.h"
#include "TriggerLoad.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

namespace k8322a {

using namespace gen2;

namespace {
constexpr uint32_t kInlineReadDepth = 0x400000;  // words; deeper read-outs go behind a progress dialog
constexpr int kModelCode = 8352;
constexpr int kSectionOverhead = 92;  // size word, settings, counts and a spare word
}  // namespace

CQXK8322ADevice::CQXK8322ADevice(int deviceIndex)
    : CGen2Device(0),
      m_ctrl(deviceIndex),
      m_autoAdjustCommand(4007, 17011, [this](uint32_t mask, int pod) { return AutoAdjustThreshold(mask, pod) != 0; }),
      m_applyCommand([this](const K8322ASettings& s) { ApplyHardwareSettings(&s); }),
      m_calibrateCommand([this](int argument) { return CalibratePods(argument) != 0; })
{
    m_store.SetCaptureSettings(&m_settings);  // for the store's whole life: queries read it unlocked
    m_store.SetTriggerProgram(&m_triggerCopy);
    m_ctrl.Open(-1);
}

CQXK8322ADevice::~CQXK8322ADevice()
{
    // The page works on m_settings through a pointer and under m_settingsLock, so it goes while
    // both still exist.
    DestroyPage();
    m_ctrl.Transport().StopStatusThread();
    m_settings.TriggerBytes = nullptr;  // owned by m_triggerCopy
}

BOOL CQXK8322ADevice::VLI_GetDevInf(DeviceInfo* info)
{
    if (!info) return 0;
    std::memset(info, 0, sizeof *info);
    // Filled before the device is asked: with no analyzer attached the call returns 0, but the
    // record still carries the pod data and the model name.
    FillPodInfo(*info, "QXK8322A");
    info->Flags = kDeviceFlagTrigString;
    uint8_t reply[kPacketSize];
    if (!m_ctrl.Transport().GetStatus(reply, sizeof reply)) return 0;
    FillVersions(*info, reply, true);
    return 1;
}

// Returns a copy so that slow device work runs without the lock. The copy also carries the
// TriggerBytes pointer into m_triggerCopy, which goes stale when ApplyTrigger replaces that
// vector's contents.
K8322ASettings CQXK8322ADevice::Settings() const
{
    std::lock_guard guard(m_settingsLock);
    return m_settings;
}

BOOL CQXK8322ADevice::VLI_GetDevStatus(DeviceStatus* status)
{
    if (!status) return 0;
    std::memset(static_cast<void*>(status), 0, sizeof *status);  // the whole record, its reserved bytes too
    uint8_t reply[kPacketSize];
    if (!Present(reply)) return Offline(*status);
    status->State = kDeviceReady;
    // An FPGA that reports itself unconfigured holds no image, whatever the controller remembers;
    // forgetting it lets SetFPGAInfo below load it again. The state set here still goes to the
    // host in this poll, even when that load succeeds.
    if (ReplyDword(reply, StatusReply::kFpgaVersion) == StatusReply::kFpgaUnconfigured) {
        status->State = kDeviceUnconfigured;
        m_ctrl.ForgetImage();
    }
    const K8322ASettings settings = Settings();  // the page may change the record meanwhile
    if (!m_ctrl.SetFPGAInfo(settings)) VYN_TRACE("QXK8322A", "status: the FPGA image could not be loaded");
    // Done once per connection: the flag is raised when both the thresholds and the reset succeed,
    // and Offline clears it so that a replugged analyzer gets its thresholds again.
    if (!m_thresholdsSet) {
        m_thresholdsSet = m_ctrl.SetThresholdVoltage(settings.ThresholdA, settings.ThresholdB) && m_ctrl.Reset();
        if (!m_thresholdsSet) VYN_TRACE("QXK8322A", "status: thresholds or reset failed, tried again next time");
    }
    uint32_t words[kStatusWords];
    if (!m_ctrl.ReadLiveWords(words)) {
        // The cache may be older than an unplugging: ask the device now.
        m_ctrl.Transport().RefreshStatus();
        if (!Present(reply)) return Offline(*status);
    }
    LiveStatusOptions options;
    options.freqMeterSource = settings.FreqMeterSource;
    options.channelMode = settings.ChannelMode;
    options.depth = settings.Depth;
    options.triggerPercent = settings.TriggerPercent;
    const BYTE state = status->State;
    FillLiveStatus(*status, words, options);
    status->State = state;
    ReportCancelledReadOnce(*status);
    return 1;
}

// Answers from the transport's status cache, so asking often costs no USB traffic. A reply with
// another board id counts as no analyzer.
bool CQXK8322ADevice::Present(uint8_t* reply)
{
    return m_ctrl.Transport().GetStatus(reply, kPacketSize) &&
           ReplyDword(reply, StatusReply::kBoardId) == StatusReply::kBoardQXK8322A;
}

BOOL CQXK8322ADevice::Offline(DeviceStatus& status)
{
    status.State = kDeviceOffline;
    status.CaptureState = kCaptureIdle;
    m_thresholdsSet = false;
    m_ctrl.Transport().SuspendStatusThread();
    return 0;
}

BOOL CQXK8322ADevice::VLI_GetBusList(DeviceBus* buses, int* count)
{
    if (buses) FillDefaultBus(buses[0]);
    if (count) *count = 1;
    return 1;
}

CWnd* CQXK8322ADevice::VLI_GetSetupWnd(CWnd* parent, const DeviceBus* buses, int count)
{
    m_lastBusMask = CompressionCheck(CombineBusMasks(buses, count, false));
    return SetupPage(
        parent,
        [this] {
            // The apply command takes the settings' address as an integer, so the record must live
            // until Execute returns; OnOK and OnCancel pass a local of their own.
            auto page = std::make_unique<CSetupDialog>(
                &m_settings,
                [this](const K8322ASettings& s) { m_applyCommand.Execute(0, reinterpret_cast<INT_PTR>(&s)); },
                [this](int pod) { m_autoAdjustCommand.Execute(0, pod); }, &m_settingsLock);
            page->SetConfirmedCommand([this](const K8322ASettings& s) { m_captured.Confirmed(s, m_codePage); });
            return page;
        },
        "QXK8322A");
}

// Switches compressed capture off when the buses take every channel: all 32, or the low 16 in
// channel mode 1. The mask comes back unchanged. With compression on in mode 0, 0xFFFFFFFF clears
// Compressed, while 0x7FFFFFFF leaves it set because one channel is free.
uint32_t CQXK8322ADevice::CompressionCheck(uint32_t mask)
{
    bool switchedOff = false;
    EditSettings([&](K8322ASettings& s) {
        switchedOff = s.Compressed && (mask == 0xFFFFFFFFu || (s.ChannelMode == 1 && mask == 0x0000FFFFu));
        if (switchedOff) s.Compressed = 0;
    });
    // Shown without the lock: the page and the status poll go on while the box waits.
    if (switchedOff)
        ::MessageBox(nullptr, "使用所有通道时无法启用压缩\n程序将采用非压缩模式采集！", "参数设置错误",
                     MB_OK | MB_ICONWARNING);
    return mask;
}

BOOL CQXK8322ADevice::VLI_Configure() { return ApplyHardwareSettings(nullptr); }

// Null stands for the live record. The thresholds are sent after the image is in place, and a
// failed image load skips them.
BOOL CQXK8322ADevice::ApplyHardwareSettings(const K8322ASettings* settings)
{
    const K8322ASettings s = settings ? *settings : Settings();
    return m_ctrl.SetFPGAInfo(s) && m_ctrl.SetThresholdVoltage(s.ThresholdA, s.ThresholdB);
}

CompilerSetup CQXK8322ADevice::Compiler() const
{
    CompilerSetup setup;
    setup.programFolder = vyn::GetProgramFolder().GetString();
    setup.modelCode = kModelCode;
    const K8322ASettings settings = Settings();
    setup.rate = CompilerRateK8322A(settings.ClockSource == 1, settings.Rate);
    return setup;
}

BOOL CQXK8322ADevice::VLI_SetTrigString(const char* text)
{
    // Prepared now, so that a program the compiler cannot make reaches the host as its
    // trigger-setting message before a capture runs on the program loaded before.
    m_triggerText = text ? text : "";
    // PrepareTrigger compares the compiler set-up alone, not the text, so a new text has to drop
    // the old program here.
    m_prepared.reset();
    return PrepareTrigger() ? 1 : 0;
}

bool CQXK8322ADevice::PrepareTrigger()
{
    // A host that gave no text leaves the trigger hardware as it is.
    if (m_triggerText.empty()) return true;
    const CompilerSetup compiler = Compiler();
    if (m_prepared && m_prepared->compiler == compiler) return true;
    // Dropped before compiling, so that a failure leaves no program of the old set-up behind.
    m_prepared.reset();
    TriggerKind kind = ClassifyTriggerText(m_triggerText);
    auto prepared = std::make_unique<PreparedTrigger>();
    if (!gen2::PrepareTrigger(m_triggerText, kind, compiler, prepared->buffer)) {
        VYN_TRACE("QXK8322A", "the trigger text could not be turned into a trigger (compiler %s)",
                  CompilerPath(compiler.programFolder).c_str());
        return false;
    }
    prepared->kind = kind;
    prepared->compiler = compiler;
    m_prepared = std::move(prepared);
    return true;
}

bool CQXK8322ADevice::ApplyTrigger()
{
    if (!PrepareTrigger()) return false;
    if (!m_prepared) return true;  // no text: nothing to load
    const PreparedTrigger& prepared = *m_prepared;
    // One hold of the command lock spans the whole register sequence, so no status poll gets in
    // between. RunLocked gives 0 when the transport is not open, which counts as a failed load.
    if (!m_ctrl.Transport().RunLocked(
            [&](CCommandChannel& channel) { return LoadTrigger(channel, prepared.kind, prepared.buffer); })) {
        VYN_TRACE("QXK8322A", "start: the trigger registers could not be loaded");
        return false;
    }
    // The vector and the pointer into it change under one lock: assigning the vector can free the
    // old bytes, and a reader must not find the old pointer afterwards. An empty copy is recorded
    // as null.
    EditSettings([&](K8322ASettings& s) {
        m_triggerCopy = prepared.buffer.LoadedCopy();
        s.TriggerBytes = m_triggerCopy.empty() ? nullptr : m_triggerCopy.data();
    });
    return true;
}

BOOL CQXK8322ADevice::VLI_Start(const DeviceBus* buses, int count)
{
    // Comes before the settings are copied, so that the registers are set with compression already
    // off if the check cleared it.
    const uint32_t mask = CompressionCheck(CombineBusMasks(buses, count, false));
    m_lastBusMask = mask;
    const K8322ASettings settings = Settings();
    if (!m_ctrl.SetFPGAInfo(settings) || !m_ctrl.SetTRIGINFO(settings, mask) ||
        !m_ctrl.SetSampleModuleReg(settings, mask)) {
        VYN_TRACE("QXK8322A", "start: image or sampling registers failed");
        return 0;
    }
    if (!ApplyTrigger()) return 0;
    // Run gets a fresh copy of the record, since ApplyTrigger may just have changed TriggerBytes
    // and the copy above was taken before that.
    if (!m_ctrl.SetThresholdVoltage(settings.ThresholdA, settings.ThresholdB) || !m_ctrl.SetDataSample(0, 0, 0, 0) ||
        !m_ctrl.Reset() || !m_ctrl.Run(Settings())) {
        VYN_TRACE("QXK8322A", "start: thresholds, read window, reset or run failed");
        return 0;
    }
    // Noted after everything succeeded, so a failed start leaves the settings of the previous
    // capture in m_captured.
    K8322ASettings started = settings;
    started.TriggerBytes = nullptr;  // the live record alone points at them
    m_captured.Started(started);
    return 1;
}

BOOL CQXK8322ADevice::VLI_ReadData()
{
    // A failed stop does not skip the read-out, but it makes the call return 0 even when the data
    // arrive.
    const BOOL stopped = m_ctrl.Stop();
    CPipeTransport& transport = m_ctrl.Transport();
    // The read-out's own result counts: a failed read is not reported as success.
    const bool read = m_settings.Depth < kInlineReadDepth
                          ? m_store.ReadCapture(transport) != 0
                          : ReadBehindDialog(
                                ProgressDialogSetup{4001, "读取和处理采集数据", 4000, 17012, 666, 100},
                                [this, &transport] { return m_store.ReadCapture(transport) != 0; },
                                [this, &transport] {
                                    // The transfer weighs four fifths and indexing one fifth: with
                                    // the transfer at 100 and the index at 50 the dialog shows 90.
                                    return int(0.2 * m_store.GetIndexProgress() + 0.8 * transport.GetReadProgress());
                                },
                                [this] { m_store.AbortRead(); }, [this] { m_store.Discard(); });
    m_captured.Read(m_store.HoldsCapture());
    return stopped && read;
}

BOOL CQXK8322ADevice::AutoAdjustThreshold(uint32_t channelMask, int pod)
{
    const SweepAccess access = StatusSweepAccess(
        [this](uint32_t words[kStatusWords]) { return m_ctrl.ReadLiveWords(words) != 0; },
        [this](int dacPod, double volts) {
            return m_ctrl.SetPodThreshold(dacPod == 0 ? kDacChannelPodA : kDacChannelPodB, volts) != 0;
        });
    auto threshold = [pod](K8322ASettings& s) -> double& { return pod == 0 ? s.ThresholdA : s.ThresholdB; };
    double current = 0;
    // The lock is taken for the starting value and again for the result, not during the sweep, so
    // that the page and the status poll are not held up.
    EditSettings([&](K8322ASettings& s) { current = threshold(s); });
    const SweepResult result = gen2::AutoAdjustThreshold(channelMask, pod, current, access);
    if (result.threshold)
        EditSettings([&](K8322ASettings& s) { threshold(s) = *result.threshold; });
    else
        ::MessageBox(nullptr, kAutoAdjustFailedText, "", MB_OK);
    // Tells whether the DAC was written, not whether a threshold was found; without one the record
    // keeps its value and the message box has told the user.
    return result.dacWritten;
}

BOOL CQXK8322ADevice::AutoAdjustBothPods(uint32_t channelMask)
{
    return AutoAdjustPodA(channelMask) && AutoAdjustPodB(channelMask);
}

BOOL CQXK8322ADevice::CalibratePods(int argument)
{
    m_ctrl.BeginCalibration();
    const bool calibrated = m_ctrl.CalibratePod(argument, 0) && m_ctrl.CalibratePod(argument, 1);
    m_ctrl.EndCalibration();
    if (!calibrated) VYN_TRACE("QXK8322A", "calibration: the analyzer has no calibration of its pods");
    return calibrated;
}

BOOL CQXK8322ADevice::VLI_GetTrigCaps(DWORD* caps)
{
    if (caps) *caps = Settings().ChannelMode == 2 ? 31 : 0x7FFF;
    return 1;
}

BOOL CQXK8322ADevice::VLI_GetTrigPos(LONGLONG* position)
{
    if (!position) return 0;
    *position = m_store.GetTriggerSample();
    return 1;
}

BOOL CQXK8322ADevice::VLI_GetDataManager(int, CGetData** data)
{
    if (data) *data = &m_store;
    return 1;
}

BOOL CQXK8322ADevice::VLI_GetSampleRate(float* rate)
{
    if (rate) *rate = m_captured.Rate(Settings());
    return 1;
}

void CQXK8322ADevice::SerializeSection(CArchive& ar, bool inSteps)
{
    K8322ASettings record = ar.IsLoading() ? Settings() : m_captured.ToKeep(Settings());
    if (ar.IsLoading()) {
        Serialize(ar, record);
        SanitizeLoaded(record);
        m_captured.Loaded(record, false);  // until the runs have loaded
        // The live TriggerBytes pointer is kept, because it belongs to m_triggerCopy and not to
        // the document.
        EditSettings([&](K8322ASettings& s) {
            record.TriggerBytes = s.TriggerBytes;
            s = record;
        });
    } else {
        Serialize(ar, record);
    }
    CSignalDataManager::CTransfer transfer = m_store.BeginSerialize(ar);
    if (!inSteps || !transfer.IsLarge()) {
        transfer.All();
    } else {
        CSaveProcDlg dialog(
            ar.IsLoading() ? "读取数据" : "保存数据", [&transfer] { return transfer.Step(); },
            [this, &transfer] { return int(0.8 * transfer.Progress() + 0.2 * m_store.GetIndexProgress()); });
        dialog.DoModal();
    }
    if (ar.IsLoading()) {
        // The record got the live pointer above; it is cleared again before m_captured is given
        // the record, as the trigger bytes can be replaced at the next start.
        record.TriggerBytes = nullptr;
        m_captured.Loaded(record, m_store.HoldsCapture());
    }
}

// Mode 0 and mode 2 come in pairs from one thread; two saves on two threads each keep their own.
void CQXK8322ADevice::AnnounceSize(int size)
{
    const std::lock_guard guard(m_announcedLock);
    m_announcedSizes[std::this_thread::get_id()] = size;
}

int CQXK8322ADevice::AnnouncedSize()
{
    const std::lock_guard guard(m_announcedLock);
    const auto found = m_announcedSizes.find(std::this_thread::get_id());
    // A thread that has not asked for the size gets 0, which the store case refuses as smaller
    // than its own size word.
    return found == m_announcedSizes.end() ? 0 : found->second;
}

BOOL CQXK8322ADevice::VLI_Serialize(int mode, void* p)
{
    if (!p) return 1;
    switch (mode) {
    case kSerializeQuerySize:
        *static_cast<int*>(p) = m_store.GetSerializedSize() + kSectionOverhead;
        AnnounceSize(*static_cast<int*>(p));
        break;
    case kSerializeLoadBlob:
        LoadBlobWhereItLies(p, [this](CArchive& ar) { SerializeSection(ar, false); });  // a short one loads nothing
        break;
    case kSerializeStoreBlob: {
        // The host's buffer has the size mode 0 announced: a capture that grew since then does not fit.
        const int size = AnnouncedSize();
        if (size < 4) {
            VYN_TRACE("QXK8322A", "store: the section's size was not asked first");
            return 0;
        }
        // Written to memory first, so that an oversized section is refused before the host's
        // buffer is touched.
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store, 4096);
            SerializeSection(ar, false);
            // Close flushes what the archive still buffers into the file, so it has to come before
            // Data() is read.
            ar.Close();
        }
        // The four bytes are the leading size word: an announced size of 1000 leaves 996 for the
        // section.
        if (file.Data().size() + 4 > size_t(size)) {
            VYN_TRACE("QXK8322A", "store: the section outgrew the size given for it");
            return 0;
        }
        // The size word holds the announced size, not the bytes written, and zeros fill the rest:
        // 900 section bytes in a size of 1000 leave 96 zeros at the end.
        std::memcpy(p, &size, 4);
        std::memset(static_cast<BYTE*>(p) + 4, 0, size_t(size) - 4);
        std::memcpy(static_cast<BYTE*>(p) + 4, file.Data().data(), file.Data().size());
        break;
    }
    case kSerializeLoadArchive:
    case kSerializeStoreArchive: {
        auto* ar = static_cast<CArchive*>(p);
        const bool loading = mode == kSerializeLoadArchive;
        if (ar->IsLoading() != loading) {
            ::MessageBox(nullptr, loading ? "读取数据文件出错！" : "保存数据文件出错！", "", MB_OK);
            return 1;
        }
        SerializeSection(*ar, true);
        break;
    }
    default: break;
    }
    return 1;
}

}  // namespace k8322a

VYN_EXPORT ILogicDevice* CreateDevice(int deviceIndex)
{
    return gen2::CreateGen2Device<k8322a::CQXK8322ADevice>(deviceIndex);
}

// Whether a trigger text gives a trigger, asked before the text is confirmed.
VYN_EXPORT int CheckTriggerText(ILogicDevice* device, const char* text, char* reason, int size)
{
    return gen2::CheckGen2TriggerText(device, text, reason, size);
}
