#pragma once
// The QX8351's command layer over the port library "W8351": command packets, replies, data
// phases, sample-pipe reads and FPGA image download, serialised between threads (and processes
// of the user) by one mutex per device.
#include <string>

#include "CmdProtocol.h"
#include "DeviceMutex.h"
#include "platform/core/Handle.h"

namespace qx8351 {

class CBaseCtrl : public gen2::IPipeIo {
public:
    explicit CBaseCtrl(int deviceIndex,
                       portlib::CDeviceMutex::CreateFn createMutex = portlib::CDeviceMutex::CreateNamed);
    ~CBaseCtrl() override;

    int Transfer(bool write, int pipe, void* buffer, DWORD length, DWORD* count) override;
    gen2::CCommandChannel& Channel() { return m_channel; }

    // The device's lock: held around each exchange and across a whole sample read-out.
    portlib::CDeviceMutex& Mutex() { return m_mutex; }

    int ReadDeviceID(uint8_t* reply64);
    int WriteRegisters(uint32_t address, uint32_t length, const void* data, uint16_t bank = 0);
    int ReadRegisters(uint32_t address, uint32_t length, void* data, uint16_t bank = 0);
    int WriteBlock(uint32_t address, uint32_t length, const void* data, uint16_t bank = 0);
    int ReadBlock(uint32_t address, uint32_t length, void* data, uint16_t bank = 0);
    int SetDataSample(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    // The caller holds the lock for these two.
    int SendSampleRead(uint32_t length);
    // Every failed read is reported: no failures are passed off as success.
    int ReadEP3(void* buffer, uint32_t count);
    // The image padded with 0xFF to whole words.
    int DwonloadFPGA(const std::string& path);

private:
    int m_deviceIndex;
    gen2::CCommandChannel m_channel;
    portlib::CDeviceMutex m_mutex;
};

class CLockGuard {
public:
    explicit CLockGuard(CBaseCtrl& ctrl) : m_lock(ctrl.Mutex()) {}

private:
    portlib::CDeviceLock m_lock;
};

}  // namespace qx8351
