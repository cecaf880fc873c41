/*
 * Carries the analyzer's commands: register and block access, sample reads and the FPGA image all
 * go through m_channel, while Transfer makes the actual port library calls. The public calls
 * return 1 or 0 where they decide the result here, and otherwise pass on what the channel returns.
 * Register, block, status and download calls hold the device lock for their whole exchange, so two
 * of them cannot interleave on the device.
 */
#include "BaseCtrl.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "DriverLog.h"
#include "PortLib.h"
#include "StandInGuard.h"

namespace qx8351 {

namespace {
constexpr DWORD kTimeoutMs = 1000;
constexpr int kPortDevice = 0;  // the port library addresses the first analyzer
}  // namespace

// Named per device; the platform keeps named objects per user.
static std::string MutexName(int deviceIndex) { return "CBaseCtrl-" + std::to_string(deviceIndex); }

CBaseCtrl::CBaseCtrl(int deviceIndex, portlib::CDeviceMutex::CreateFn createMutex)
    : m_deviceIndex(deviceIndex),
      m_channel(*this, gen2::CommandPolicy{false, true}, "QX8351"),
      m_mutex(MutexName(deviceIndex).c_str(), "QX8351", createMutex)
{
    // A missing named mutex is only logged; construction still completes.
    if (!m_mutex.Named()) WriteLog("CreateMutex error");
}

CBaseCtrl::~CBaseCtrl() = default;

int CBaseCtrl::Transfer(bool write, int pipe, void* buffer, DWORD length, DWORD* count)
{
    *count = 0;
    const int ok = write ? WritePort(kPortDevice, pipe, buffer, length, count, kTimeoutMs)
                         : ReadPort(kPortDevice, pipe, buffer, length, count, kTimeoutMs);
    if (!ok) {
        // Only the command and bulk pipes are logged here. A failure on another pipe is just
        // returned, and ReadEP3 writes its own line for sample reads.
        if (pipe == gen2::kCommandPipe)
            WriteLog(write ? "Error:Failed to SendCommand at WritePort!" : "Error:Failed to SendCommand at ReadPort!");
        else if (pipe == gen2::kBulkPipe)
            WriteLog(write ? "Error:Failed to WriteEP2 at WritePort!" : "Error:Failed to ReadEP2 at ReadPort!");
    }
    return ok;
}

int CBaseCtrl::ReadDeviceID(uint8_t* reply64)
{
    CLockGuard lock(*this);
    return m_channel.ReadStatus(reply64);
}

int CBaseCtrl::WriteRegisters(uint32_t address, uint32_t length, const void* data, uint16_t bank)
{
    CLockGuard lock(*this);
    return m_channel.WriteRegisters(address, length, data, bank);
}

int CBaseCtrl::ReadRegisters(uint32_t address, uint32_t length, void* data, uint16_t bank)
{
    CLockGuard lock(*this);
    return m_channel.ReadRegisters(address, length, data, bank);
}

int CBaseCtrl::WriteBlock(uint32_t address, uint32_t length, const void* data, uint16_t bank)
{
    CLockGuard lock(*this);
    return m_channel.WriteBlock(address, length, data, bank);
}

int CBaseCtrl::ReadBlock(uint32_t address, uint32_t length, void* data, uint16_t bank)
{
    CLockGuard lock(*this);
    return m_channel.ReadBlock(address, length, data, bank);
}

int CBaseCtrl::SetDataSample(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t words[4] = {w0, w1, w2, w3};
    // The four words go out as one 16-byte register write; the lock is taken inside
    // WriteRegisters.
    if (WriteRegisters(0x82001C00, sizeof words, words)) return 1;
    WriteLog("Error:Failed to SetDataSample at WriteEP1!");
    return 0;
}

int CBaseCtrl::SendSampleRead(uint32_t length) { return m_channel.SendSampleRead(0, length); }

int CBaseCtrl::ReadEP3(void* buffer, uint32_t count)
{
    DWORD received = 0;
    // A read that succeeds but delivers zero bytes counts as a failure too.
    if (m_channel.ReadSamplePiece(buffer, count, &received) && received > 0) return 1;
    WriteLog("Error:Failed to ReadEP3 at ReadPort! (%u bytes)", count);
    return 0;
}

int CBaseCtrl::DwonloadFPGA(const std::string& path)
{
    // Held from opening the file to the end of the download, so no other locked command gets in
    // between.
    CLockGuard lock(*this);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        WriteLog("Error: Failed to SetFPGAInfo at CreateFile.");
        return 0;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Checked before the padding below, so the test sees exactly the bytes and size of the file.
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::Image, image.data(), image.size(), "QX8351",
                                        path.c_str())) {
        WriteLog("Error: Failed to SetFPGAInfo: the image is the simulators' stand-in.");
        return 0;
    }
    // Rounds the size up to whole 32-bit words and fills the gap with 0xFF: 5 bytes become (5 + 3)
    // / 4 * 4 = 8, while 8 stay 8.
    image.resize((image.size() + 3) / 4 * 4, 0xFF);
    if (!m_channel.DownloadImage(image.data(), static_cast<uint32_t>(image.size()))) {
        WriteLog("Error:Failed to DwonloadFPGA at ReadPort!");
        return 0;
    }
    return 1;
}

}  // namespace qx8351
