#pragma once
// The QXK8322A's own USB transport: it finds the analyzer by its device-interface class, opens a
// pipe file per transfer, and carries the command protocol over it. A status poller keeps the
// last status reply, so that the host's frequent status requests cost no USB traffic. The
// command lock (process-wide) makes every packet exchange and every whole sample read-out
// atomic; the status lock guards the cache and is taken after the command lock.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CmdProtocol.h"
#include "StatusPoller.h"

namespace k8322a {

class CPipeTransport final : public gen2::IPipeIo {
public:
    CPipeTransport();
    ~CPipeTransport() override;  // stops and joins the poller

    int Open(const std::string& interfaceGuid);
    void SetDeviceIndex(int index);
    int GetDeviceIndex() const { return m_deviceIndex; }
    bool IsOpen();

    int Transfer(bool write, int pipe, void* buffer, DWORD length, DWORD* count) override;

    // Command exchanges, each under the command lock.
    int ReadRegisters(uint32_t address, uint32_t length, void* data);
    int WriteRegisters(uint32_t address, uint32_t length, const void* data);
    int ReadBlock(uint32_t address, uint32_t length, void* data, uint16_t bank = 0);
    int WriteBlock(uint32_t address, uint32_t length, const void* data, uint16_t bank = 0);
    int DownloadImage(const void* data, uint32_t length);
    int DownloadWithCrc(const void* data, uint32_t length);
    int ReadInfo(uint8_t* buffer, uint32_t length);
    int ReadStatusNow(uint8_t* reply64);
    // Runs a sequence of exchanges under the command lock (the trigger load).
    template <class F>
    int RunLocked(F work)
    {
        std::lock_guard lock(CommandLock());
        return IsOpen() ? work(m_channel) : 0;
    }

    // Sample read in steps: Begin sends the command and keeps the command lock until End.
    int BeginSampleRead(uint32_t length);
    int ReadSamplePiece(void* buffer, uint32_t length, DWORD* received);
    void EndSampleRead();
    int GetReadProgress() const { return m_progress.load(); }

    // The status cache: starts the poller on first use; 0 and zeros when no device answered.
    int GetStatus(uint8_t* buffer, uint32_t length);
    // Replaces the cache with a status read now (after an image load or a failed transfer, so
    // that a changed device shows at once rather than at the next poll).
    void RefreshStatus() { PollOnce(); }
    void SuspendStatusThread();
    int StopStatusThread();

    static std::recursive_mutex& CommandLock();

private:
    bool Enumerate();
    void PollOnce();

    std::string m_guid;
    std::vector<std::string> m_paths;
    bool m_enumerated = false;
    bool m_open = false;
    int m_deviceIndex = 0;
    int m_transferDevice = 0;  // device the current transfer addresses
    gen2::CCommandChannel m_channel;

    std::mutex m_statusLock;
    uint8_t m_status[gen2::kPacketSize] = {};
    gen2::CStatusPoller m_poller;

    std::atomic<int> m_progress{0};
    uint64_t m_received = 0, m_expected = 0;
    std::unique_lock<std::recursive_mutex> m_readLock;
};

}  // namespace k8322a
