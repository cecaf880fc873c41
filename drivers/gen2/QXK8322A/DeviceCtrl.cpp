/*
 * Turns capture settings into register and block writes for the analyzer, all sent through one
 * m_transport. Opening comes first: it finds the devices, fixes the device index and fills the
 * default bus. SetFPGAInfo then loads the image the settings call for and remembers its path, so
 * that repeated calls cost nothing. Run and Reset share a read-modify-write of the control
 * register, while the remaining setters build their words with helpers and write them whole.
 * Results are nonzero on success, and a failed transfer is passed up as 0.
 */
#include "DeviceCtrl.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "CmdProtocol.h"
#include "StandInGuard.h"
#include "ValueStrings.h"
#include "platform/core/Trace.h"

namespace k8322a {

using namespace gen2;

namespace {
// The FPGA needs this long after an image before it answers.
constexpr auto kImageSettleTime = std::chrono::milliseconds(200);
}  // namespace

CDeviceCtrl::CDeviceCtrl(int deviceIndex) : m_deviceIndex(deviceIndex) {}

// A negative index falls back to the one given at construction. The index is set and the default
// bus filled even when opening fails, because InitDefaultBus stands first in the && and returns 1;
// the result therefore depends on opened alone.
int CDeviceCtrl::Open(int deviceIndex)
{
    const int opened = m_transport.Open(kInterfaceGuid);
    m_transport.SetDeviceIndex(deviceIndex < 0 ? m_deviceIndex : deviceIndex);
    return InitDefaultBus() && opened;
}

int CDeviceCtrl::FillPodInfo(DeviceInfo* info)
{
    if (!info) return 0;
    gen2::FillPodInfo(*info, "QXK8322A");
    return 1;
}

int CDeviceCtrl::ForgetImage()
{
    m_imageName.clear();
    return 1;
}

// Answers from the status the transport last polled, not from a new transfer, and gives 0 while
// those bytes are all zero.
int CDeviceCtrl::ReadDeviceID(uint8_t* buffer, uint32_t length) { return m_transport.GetStatus(buffer, length); }

int CDeviceCtrl::InitDefaultBus()
{
    FillDefaultBus(m_defaultBus);
    m_busCount = 1;
    return 1;
}

// Either pointer may be null, so the count can be asked for alone. The array needs room for one
// bus; before InitDefaultBus has run the count is 0 and the array is left untouched.
int CDeviceCtrl::GetBusList(DeviceBus* buses, int* count)
{
    if (buses && m_busCount) buses[0] = m_defaultBus;
    if (count) *count = m_busCount;
    return 1;
}

int CDeviceCtrl::ReadDataArea1(uint32_t length, void* buffer)
{
    return m_transport.ReadBlock(REG_DATA_AREA1, length, buffer);
}

int CDeviceCtrl::WriteDataArea1(uint32_t length, const void* buffer)
{
    return m_transport.WriteBlock(REG_DATA_AREA1, length, buffer);
}

int CDeviceCtrl::ReadDataArea2(uint32_t length, void* buffer)
{
    return m_transport.ReadBlock(REG_DATA_AREA2, length, buffer);
}

int CDeviceCtrl::WriteDataArea2(uint32_t length, const void* buffer)
{
    return m_transport.WriteBlock(REG_DATA_AREA2, length, buffer);
}

int CDeviceCtrl::TestMemory()
{
    std::vector<uint32_t> words(kDataAreaBytes / 4);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = i;
    std::vector<uint32_t> back(words.size());
    WriteDataArea1(kDataAreaBytes, words.data());
    ReadDataArea1(kDataAreaBytes, back.data());
    WriteDataArea2(kDataAreaBytes, words.data());
    return ReadDataArea2(kDataAreaBytes, back.data());
}

std::string CDeviceCtrl::SelectFPGAPath(const K8322ASettings& s) const
{
    // The images lie beside the driver library.
    return ModuleFolder(reinterpret_cast<const void*>(&ImageNameK8322A)) + ImageNameK8322A(s);
}

int CDeviceCtrl::SetFPGAInfo(const K8322ASettings& s)
{
    const std::string path = SelectFPGAPath(s);
    // The same path means the image is already loaded, so the download and the settling wait are
    // skipped. ForgetImage empties the name to make this comparison fail.
    if (path == m_imageName) return 1;
    m_imageName = path;
    std::ifstream file(path, std::ios::binary);
    int result = 0;
    if (!file) {
        VYN_TRACE("QXK8322A", "FPGA image %s cannot be opened", path.c_str());
    } else {
        const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A refused image is not sent: result stays 0, and the name is cleared below.
        if (!portlib::RefuseSimulatorStandIn(portlib::StandInKind::Image, image.data(), image.size(), "QXK8322A",
                                             path.c_str())) {
            result = m_transport.DownloadImage(image.data(), static_cast<uint32_t>(image.size()));
            std::this_thread::sleep_for(kImageSettleTime);  // what went out settles before the status is read
            m_transport.RefreshStatus();
        }
        if (!result) VYN_TRACE("QXK8322A", "FPGA image %s was not accepted", path.c_str());
    }
    // An image that was not loaded is tried again on the next call, never taken for loaded.
    if (!result) m_imageName.clear();
    return result;
}

int CDeviceCtrl::SetPodThreshold(uint8_t dacChannel, double volts)
{
    const auto bytes = DacBytes(dacChannel, DacCodeK8322A(volts));
    return m_transport.WriteRegisters(REG_DAC_PORT, static_cast<uint32_t>(bytes.size()), bytes.data());
}

int CDeviceCtrl::SetThresholdVoltage(double podA, double podB)
{
    // Pod B is written only if pod A succeeded; when pod B fails, pod A already has its new
    // threshold.
    return SetPodThreshold(kDacChannelPodA, podA) && SetPodThreshold(kDacChannelPodB, podB);
}

int CDeviceCtrl::ModifyControl(uint32_t clear, uint32_t set)
{
    uint32_t control = 0;
    if (!m_transport.ReadRegisters(REG_CTRL_STATUS, 4, &control)) return 0;
    // Bits are cleared before others are set, so a bit named in both masks ends up set, and bits
    // in neither keep the value just read.
    control = (control & ~clear) | set;
    return m_transport.WriteRegisters(REG_CTRL_STATUS, 4, &control);
}

int CDeviceCtrl::Run(const K8322ASettings& s)
{
    // Position priority is cleared on every run and set again only for TriggerPriority 0, so a
    // choice from an earlier run does not linger.
    const uint32_t priority = s.TriggerPriority == 0 ? kCtrlPositionPriority : 0;
    return ModifyControl(kCtrlReset | kCtrlPositionPriority, kCtrlRunning | priority);
}

// Leaves the reset bit set; Run is what clears it, in the same write that sets the running bit.
int CDeviceCtrl::Reset() { return ModifyControl(0, kCtrlReset); }

// Writes the whole register as zero without reading it, so every control bit drops, not just the
// running one.
int CDeviceCtrl::Stop()
{
    const uint32_t zero = 0;
    return m_transport.WriteRegisters(REG_CTRL_STATUS, 4, &zero);
}

int CDeviceCtrl::SetTRIGINFO(const K8322ASettings& s, uint32_t busMask)
{
    const TrigInfo info = TrigInfoK8322A(s, busMask);
    return m_transport.WriteBlock(REG_TRIGINFO, sizeof info, info.data());
}

int CDeviceCtrl::SetSampleModuleReg(const K8322ASettings& s, uint32_t busMask)
{
    const SampleModuleWords words = SampleModuleK8322A(s, busMask);
    return m_transport.WriteBlock(REG_SAMPLE_MODULE, sizeof words, words.data());
}

int CDeviceCtrl::SetDataSample(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t words[4] = {w0, w1, w2, w3};
    return m_transport.WriteBlock(REG_DATA_SAMPLE, sizeof words, words);
}

// The caller provides kStatusWords words. The first read fills 40 / 4 = 10 words, w0 to w9, and
// the second 12 / 4 = 3 words, w12 to w14; w10 and w11 keep the 0 from the fill.
int CDeviceCtrl::ReadLiveWords(uint32_t words[kStatusWords])
{
    std::fill(words, words + kStatusWords, 0u);
    const int levels = m_transport.ReadBlock(REG_DEVICE_STATUS, 40, words);
    const int control = m_transport.ReadBlock(REG_CTRL_STATUS, 12, words + 12);
    // A failed read may have left part of its data behind, so these three words go back to 0. The
    // second read is made even when the first failed, but the result needs both.
    if (!control) std::fill(words + 12, words + 15, 0u);
    return levels && control;
}

}  // namespace k8322a
