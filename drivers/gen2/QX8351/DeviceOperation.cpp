/*
 * Turns the device calls into register traffic through m_base, with m_settings as the shared
 * record: it is read for rate, depth, priority and thresholds, and written with the online flag,
 * the trigger kind and swept thresholds. A capture is started by SetFPGAInfo, SetDeviceInfo and
 * Run in that order. It is read out by stopping, then UpdateDataManager to work out the window,
 * then GetSampleData to request it. SetText prepares a trigger ahead of time in m_trigger, and
 * each start writes that prepared trigger to the hardware.
 */
#include "DeviceOperation.h"

#include <cstring>

#include "CmdProtocol.h"
#include "DriverLog.h"
#include "ThresholdSweep.h"
#include "TriggerLoad.h"
#include "platform/core/Paths.h"
#include "platform/ui/Services.h"

namespace qx8351 {

using namespace gen2;

namespace {
constexpr int kModelCode = 8321;
// What the last image was loaded for, for the whole library: a clock source of 1 and rate 0 at first.
struct ReloadMemory {
    float rate = 0;
    int clockSource = 1;
};
// One static for all device objects, so a load made through one object counts for the others as
// well.
ReloadMemory& LastLoad()
{
    static ReloadMemory memory;
    return memory;
}
}  // namespace

CDeviceOperation::CDeviceOperation(int deviceIndex, QX8351Settings* settings)
    : m_base(deviceIndex),
      m_settings(settings)
{}

std::string CDeviceOperation::ProgramFolder() { return vyn::GetProgramFolder().GetString(); }

// The whole register is replaced: a caller that wants to keep other bits must read them first, as
// Reset and Run do from status word 12.
int CDeviceOperation::WriteControl(uint32_t value) { return m_base.WriteRegisters(REG_CTRL_STATUS, 4, &value); }

int CDeviceOperation::ReadStatusWords(uint32_t words[kStatusWords])
{
    if (m_base.ReadBlock(REG_DEVICE_STATUS, kStatusWords * 4, words)) return 1;
    WriteLog("Error: Failed to ReadEP2 at GetDeviceStatus.");
    // Zeroed so that a caller never works on uninitialised stack words. The size is spelt out
    // because an array parameter is a pointer, and sizeof would give the pointer's size.
    std::memset(words, 0, kStatusWords * 4);
    return 0;
}

int CDeviceOperation::Reset()
{
    uint32_t words[kStatusWords];
    if (!ReadStatusWords(words)) {
        WriteLog("Error: Failed to Reset at GetDeviceStatus.");
        return 0;
    }
    // The reset bit stays set after this write. Run clears it when it sets the running bit.
    if (WriteControl(words[12] | kCtrlReset)) return 1;
    WriteLog("Error: Failed to Reset at WriteEP1.");
    return 0;
}

int CDeviceOperation::Run()
{
    if (!m_base.SetDataSample(0, 0, 0, 0)) return 0;
    if (!Reset()) {
        WriteLog("Error: Failed to Run at Reset.");
        return 0;
    }
    // Read again after the reset, so that the new control value is built on what the device
    // reports now.
    uint32_t words[kStatusWords];
    if (!ReadStatusWords(words)) {
        WriteLog("Error: Failed to Run at GetDeviceStatus.");
        return 0;
    }
    // Both bits are cleared first, so a priority left from an earlier run does not survive when
    // the setting has changed.
    uint32_t control = (words[12] | kCtrlRunning) & ~(kCtrlReset | kCtrlPositionPriority);
    if (m_settings->TriggerPriority == 1) control |= kCtrlPositionPriority;
    if (WriteControl(control)) return 1;
    WriteLog("Error: Failed to Run at WriteEP1.");
    return 0;
}

int CDeviceOperation::Stop()
{
    // Zero drops the running bit together with every other control bit.
    if (WriteControl(0)) return 1;
    WriteLog("Error: Failed to Stop at WriteEP1.");
    return 0;
}

int CDeviceOperation::GetStaticInfo(DeviceInfo& info)
{
    uint8_t reply[kPacketSize] = {};
    if (!m_base.ReadDeviceID(reply)) {
        WriteLog("Error: Failed to ReadDeviceID at GetStaticInfo.");
        return 0;
    }
    FillVersions(info, reply, false);
    info.Flags = kDeviceFlagTrigString;
    return 1;
}

int CDeviceOperation::GetDynamicInfo(DeviceStatus& status)
{
    uint8_t reply[kPacketSize] = {};
    const bool read = m_base.ReadDeviceID(reply) != 0;
    // A reply with another board id counts as absent, just like a failed read.
    const bool present = read && ReplyDword(reply, StatusReply::kBoardId) == StatusReply::kBoardQX8351;
    if (!present) {
        // Logged when the device goes away, not at every poll while it stays away.
        if (m_wasPresent) WriteLog("Error: Failed to ReadDeviceID at GetDynamicInfo.");
        m_wasPresent = false;
        status.State = kDeviceOffline;
        status.CaptureState = kCaptureIdle;
        // Forgetting this makes the next successful poll send the thresholds again, since a device
        // that comes back may have lost them.
        m_thresholdsSet = false;
        m_settings->Online = 0;
        return 0;
    }
    m_wasPresent = true;
    if (ReplyDword(reply, StatusReply::kFpgaVersion) == StatusReply::kFpgaUnconfigured) {
        status.State = kDeviceUnconfigured;
        m_settings->Online = 0;
        return 0;
    }
    status.State = kDeviceReady;
    // A failed write leaves the flag false, so the next poll tries again; the poll itself still
    // succeeds.
    if (!m_thresholdsSet) m_thresholdsSet = SetThresholdVoltage(m_settings->ThresholdA, m_settings->ThresholdB) != 0;
    m_settings->Online = 1;
    return 1;
}

int CDeviceOperation::GetDeviceStatus(DeviceStatus& status)
{
    uint32_t words[kStatusWords];
    if (!ReadStatusWords(words)) return 0;
    LiveStatusOptions options;
    options.k8322a = false;
    options.rate = m_settings->Rate;
    options.depth = static_cast<uint32_t>(m_settings->Depth);
    options.triggerPercent = m_settings->TriggerPercent;
    // The state found by GetDynamicInfo is kept across FillLiveStatus, which fills the same
    // record.
    const BYTE state = status.State;
    FillLiveStatus(status, words, options);
    status.State = state;
    return 1;
}

int CDeviceOperation::SetThresholdVoltage(float podA, float podB)
{
    // The first threshold goes to DAC channel 24 (channels 0-15), the second to 25.
    return SetPodThreshold(0, podA) && SetPodThreshold(1, podB);
}

int CDeviceOperation::SetPodThreshold(int pod, float volts)
{
    // A pod of 0 selects the first DAC channel, and any other value the second.
    const auto bytes = DacBytes(pod == 0 ? kDacChannelPodA : kDacChannelPodB, DacCodeQX8351(volts));
    if (m_base.WriteRegisters(REG_DAC_PORT, 5, bytes.data())) return 1;
    WriteLog(pod == 0 ? "Error: Failed to _SetPodBVoltage at WriteEP1."
                      : "Error: Failed to _SetPodAVoltage at WriteEP1.");
    return 0;
}

int CDeviceOperation::AutoAdjustThreshold(uint32_t channelMask, int pod)
{
    const SweepAccess access = StatusSweepAccess(
        [this](uint32_t words[kStatusWords]) { return ReadStatusWords(words) != 0; },
        [this](int dacPod, double volts) { return SetPodThreshold(dacPod, static_cast<float>(volts)) != 0; });
    // A reference into the record: the sweep starts from the present threshold and its result is
    // stored in the same field. If no threshold is found, the field keeps its old value.
    float& threshold = pod == 0 ? m_settings->ThresholdA : m_settings->ThresholdB;
    const SweepResult result = gen2::AutoAdjustThreshold(channelMask, pod, threshold, access);
    if (result.threshold)
        threshold = static_cast<float>(*result.threshold);
    else
        ::MessageBox(nullptr, kAutoAdjustFailedText, "", MB_OK);
    // Tells whether the DAC was written, which is separate from whether a threshold was found.
    return result.dacWritten;
}

int CDeviceOperation::SetFPGAInfo()
{
    ReloadMemory& last = LastLoad();
    // The rates are compared through their sum. With the same clock source and the device online,
    // 200 MHz after 200 MHz gives 400 million, outside the band, and the image stays. 500 MHz
    // after 200 MHz gives 700 million, inside it, and the image is loaded again. An offline or
    // unconfigured device gets a load whatever the rates are.
    const float sum = last.rate + m_settings->Rate;
    if (last.clockSource == m_settings->ClockSource && m_settings->Online &&
        (sum < 500000000.0f || sum > 999999999.99f))
        return 1;
    last.rate = m_settings->Rate;
    last.clockSource = m_settings->ClockSource;
    const std::string path = vyn::JoinPath(ProgramFolder().c_str(), ImageNameQX8351(*m_settings).c_str()).GetString();
    if (m_base.DwonloadFPGA(path)) return 1;
    WriteLog("Error: Failed to SetFPGAInfo at DwonloadFPGA.");
    // No real clock source is -1, so the comparison above cannot match.
    last.clockSource = -1;  // the next start tries again
    return 0;
}

int CDeviceOperation::SetDeviceInfo(const DeviceBus* buses, int count)
{
    // One channel mask serves both the trigger information and the sampling module, so the two
    // agree on the channels in use.
    const uint32_t mask = CombineBusMasks(buses, count, true);
    const TrigInfo info = TrigInfoQX8351(*m_settings, mask);
    const int trigInfo = m_base.WriteRegisters(REG_TRIGINFO, sizeof info, info.data());
    if (!trigInfo) WriteLog("Error: Failed to WriteEP1 at SetTRIGINFO.");
    const SampleModuleWords module = SampleModuleQX8351(*m_settings, mask);
    const int sampling = m_base.WriteRegisters(REG_SAMPLE_MODULE, sizeof module, module.data());
    if (!sampling) WriteLog("Error: Failed to WriteEP1 at SetSampleModuleReg.");
    const int trigger = WriteTrigReg();
    const int thresholds = SetThresholdVoltage(m_settings->ThresholdA, m_settings->ThresholdB);
    if (!thresholds) WriteLog("Error: Failed to SetDeviceInfo at SetThresholdVoltage.");
    return trigInfo && sampling && trigger && thresholds;
}

int CDeviceOperation::UpdateDataManager(ReadWindow& window, TrigInfo& info)
{
    if (!m_base.ReadRegisters(REG_TRIGINFO, sizeof info, info.data())) {
        WriteLog("Error: Failed to UpdateDataManager at GetTrigInfo.");
        return 0;
    }
    uint32_t control = 0;
    if (!m_base.ReadRegisters(REG_CTRL_STATUS, 4, &control)) {
        WriteLog("Error: Failed to UpdateDataManager at GetCtrlStatus.");
        return 0;
    }
    // The window depends on the control word and on the trigger information the device left, so
    // both are read before anything else is written to them.
    window = ComputeReadWindow(control, info, static_cast<uint32_t>(m_settings->Depth));
    info[2] = window.triggerWord;  // relative to the start of the read
    return 1;
}

int CDeviceOperation::GetSampleData(const ReadWindow& window)
{
    // The second argument counts 16-byte units plus one: 4096 words are 16384 bytes, which gives
    // 1025. This only asks for the data; the caller fetches it with ReadEP3 and must hold the lock
    // from here until the last piece.
    const uint32_t bytes = window.wordCount * 4;
    if (m_base.SetDataSample(window.startWord, bytes / 16 + 1, 0x60000, static_cast<uint32_t>(m_settings->Depth) - 1) &&
        m_base.SendSampleRead(bytes))
        return 1;
    WriteLog("Error: Failed to GetSampleData at ReadEP3.");
    return 0;
}

CompilerSetup CDeviceOperation::Compiler() const
{
    CompilerSetup compiler;
    compiler.programFolder = ProgramFolder();
    compiler.modelCode = kModelCode;
    // The clock source goes in with the rate, because a synchronous capture is not timed by the
    // rate setting.
    compiler.rate = CompilerRateQX8351(m_settings->ClockSource == 1, m_settings->Rate);
    compiler.wordAligned = true;
    return compiler;
}

int CDeviceOperation::SetText(const char* text)
{
    // A null text is handled as an empty one.
    const std::string_view view = text ? text : "";
    TriggerKind kind = ClassifyTriggerText(view);
    const bool prepared = PrepareTrigger(view, kind, Compiler(), m_trigger);
    // Stored even when preparation failed, so the record's kind follows the latest text and not
    // the one before.
    m_settings->TriggerKind = static_cast<int>(kind);  // what is loaded at the start
    if (!prepared) {
        WriteLog("Error: Failed to compile the trigger program.");
        return 0;
    }
    // A program that compiled to nothing is refused, while the other kinds need no program words.
    return kind != TriggerKind::Program || m_trigger.count > 0;
}

int CDeviceOperation::WriteTrigReg()
{
    const auto kind = static_cast<TriggerKind>(m_settings->TriggerKind);
    // The load uses the channel directly, so the lock is taken here and covers the whole sequence
    // of writes.
    CLockGuard lock(m_base);
    if (LoadTrigger(m_base.Channel(), kind, m_trigger)) return 1;
    WriteLog("Error: Failed to WriteTrigReg at WriteEP1.");
    return 0;
}

}  // namespace qx8351
