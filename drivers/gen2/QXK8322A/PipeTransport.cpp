/*
 * Carries commands to the analyzer over USB pipes and keeps a polled copy of its status. Each
 * command takes the shared command lock, checks that a device is present, sets m_transferDevice
 * and hands over to m_channel, whose transfers come back through Transfer. A sample read spans
 * several calls: BeginSampleRead takes the lock, the pieces follow, and EndSampleRead gives it
 * back. The poller fills m_status under its own lock, and GetStatus only copies from there.
 */
#include "PipeTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/Trace.h"
#include "platform/usb/UsbPort.h"

namespace k8322a {

namespace {
constexpr DWORD kTransferTimeoutMs = 5000;
constexpr char kModelName[] = "QXK8322A";  // the model this transport opens
constexpr auto kPollPeriod = std::chrono::milliseconds(500);
constexpr auto kFirstPollWait = std::chrono::milliseconds(10000);
}  // namespace

// One lock serves all transports in the process. It is recursive, so the thread that holds it
// during a sample read can still issue commands without blocking itself.
std::recursive_mutex& CPipeTransport::CommandLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The poller is only set up here; GetStatus starts it.
CPipeTransport::CPipeTransport()
    : m_channel(*this, gen2::CommandPolicy{true, false}, "QXK8322A"),
      m_poller([this] { PollOnce(); }, kPollPeriod)
{}

// The poll callback uses this object's members, so the poller is stopped before any of them is
// destroyed.
CPipeTransport::~CPipeTransport() { m_poller.Stop(); }

int CPipeTransport::Open(const std::string& interfaceGuid)
{
    // Enumerate searches with m_guid, so it has to be stored first.
    m_guid = interfaceGuid;
    m_open = Enumerate();
    return m_open;
}

void CPipeTransport::SetDeviceIndex(int index)
{
    // A negative index means no choice, and the kept one stays.
    if (index >= 0) m_deviceIndex = index;
}

bool CPipeTransport::Enumerate()
{
    // The search result is remembered, an empty one included, so later calls answer from m_paths
    // without asking USB again.
    if (m_enumerated) return !m_paths.empty();
    m_paths = UsbEnumerateInterfaces(m_guid, kModelName);  // the QX8351 shares the interface class
    // Keeps the first eight devices, which makes 0 to 7 the largest index range Transfer accepts.
    if (m_paths.size() > 8) m_paths.resize(8);
    m_enumerated = true;
    if (m_paths.empty()) VYN_TRACE("QXK8322A", "no analyzer with interface %s", m_guid.c_str());
    return !m_paths.empty();
}

bool CPipeTransport::IsOpen() { return m_open || Enumerate(); }

// Works on m_transferDevice, which the caller must have set while holding the command lock. The
// pipe is opened and closed for each transfer, and count is 0 whenever the transfer was not even
// started.
int CPipeTransport::Transfer(bool write, int pipe, void* buffer, DWORD length, DWORD* count)
{
    *count = 0;
    if (!Enumerate() || m_transferDevice < 0 || size_t(m_transferDevice) >= m_paths.size()) return 0;
    char name[16];
    std::snprintf(name, sizeof name, "PIPE%02d", gen2::PipeFileNumber(pipe, write));
    const std::string path = m_paths[size_t(m_transferDevice)] + "\\" + name;
    DWORD error = 0;
    UsbPipe* handle = UsbOpenPipe(path, &error);
    if (!handle) {
        VYN_TRACE("QXK8322A", "cannot open %s (error %u)", path.c_str(), error);
        return 0;
    }
    // Allows one millisecond per byte on top of 5 seconds: 64 bytes get 5064 ms. The max matters
    // only when the sum wraps around for a huge length; the limit then stays at 5 seconds or more.
    const DWORD timeout = std::max<DWORD>(kTransferTimeoutMs, length + kTransferTimeoutMs);
    error = UsbBulkTransfer(handle, write ? UsbDirection::Out : UsbDirection::In, buffer, length, count, timeout);
    // Closed before the error is looked at, so a failed transfer does not leave the pipe open.
    UsbClosePipe(handle);
    if (error != UsbError::Success) {
        VYN_TRACE("QXK8322A", "%s of %u bytes on %s failed (error %u)", write ? "write" : "read", length, name, error);
        return 0;
    }
    return 1;
}

// Every command addresses the kept device index; the status reads address device 0.
#define K8322A_LOCKED(device, call)      \
    std::lock_guard lock(CommandLock()); \
    if (!IsOpen()) return 0;             \
    m_transferDevice = (device);         \
    return call

int CPipeTransport::ReadRegisters(uint32_t address, uint32_t length, void* data)
{
    // The macro declares the lock in this function's scope and ends in the return, so the lock
    // covers the whole exchange, command and reply alike.
    K8322A_LOCKED(m_deviceIndex, m_channel.ReadRegisters(address, length, data));
}

int CPipeTransport::WriteRegisters(uint32_t address, uint32_t length, const void* data)
{
    K8322A_LOCKED(m_deviceIndex, m_channel.WriteRegisters(address, length, data));
}

int CPipeTransport::ReadBlock(uint32_t address, uint32_t length, void* data, uint16_t bank)
{
    K8322A_LOCKED(m_deviceIndex, m_channel.ReadBlock(address, length, data, bank));
}

int CPipeTransport::WriteBlock(uint32_t address, uint32_t length, const void* data, uint16_t bank)
{
    K8322A_LOCKED(m_deviceIndex, m_channel.WriteBlock(address, length, data, bank));
}

int CPipeTransport::DownloadImage(const void* data, uint32_t length)
{
    K8322A_LOCKED(m_deviceIndex, m_channel.DownloadImage(data, length));
}

int CPipeTransport::DownloadWithCrc(const void* data, uint32_t length)
{
    K8322A_LOCKED(m_deviceIndex, m_channel.DownloadWithCrc(data, length));
}

int CPipeTransport::ReadInfo(uint8_t* buffer, uint32_t length)
{
    K8322A_LOCKED(m_deviceIndex, m_channel.ReadInfo(buffer, length));
}

int CPipeTransport::ReadStatusNow(uint8_t* reply64) { K8322A_LOCKED(0, m_channel.ReadStatus(reply64)); }

#undef K8322A_LOCKED

// On success the lock stays held after the return, so polls and commands from other threads wait
// until EndSampleRead. That call must come from the same thread, since a mutex is unlocked by its
// owner.
int CPipeTransport::BeginSampleRead(uint32_t length)
{
    m_progress = 0;
    m_received = 0;
    m_expected = length;
    std::unique_lock lock(CommandLock());
    if (!IsOpen()) return 0;
    m_transferDevice = m_deviceIndex;
    if (!m_channel.SendSampleRead(0, length)) return 0;  // the lock is released on return
    m_readLock = std::move(lock);
    return 1;
}

// Takes no lock of its own and relies on the one kept by BeginSampleRead, which also keeps
// m_transferDevice unchanged between pieces.
int CPipeTransport::ReadSamplePiece(void* buffer, uint32_t length, DWORD* received)
{
    if (!m_channel.ReadSamplePiece(buffer, length, received)) return 0;
    m_received += *received;
    // Computed in double so that the product with 100 cannot overflow an integer. With 4000 bytes
    // expected and 1000 received it gives 25; an expected length of 0 is skipped to avoid dividing
    // by it.
    if (m_expected) m_progress = static_cast<int>(double(m_received) * 100.0 / double(m_expected));
    return 1;
}

void CPipeTransport::EndSampleRead()
{
    m_progress = 0;
    m_received = m_expected = 0;
    // The check allows a call after BeginSampleRead failed, when no lock is held and unlocking
    // would throw.
    if (m_readLock.owns_lock()) m_readLock.unlock();
    m_readLock = {};
}

void CPipeTransport::PollOnce()
{
    // No echo test: a reply of zeros is stored and reads as no device.
    std::lock_guard command(CommandLock());
    uint8_t packet[gen2::kPacketSize];
    const gen2::CmdPacket64 p = gen2::BuildPacket(gen2::CMD_READ_STATUS, 0, 0, 0);
    std::memcpy(packet, &p, sizeof packet);
    uint8_t reply[gen2::kPacketSize] = {};
    DWORD count = 0;
    m_transferDevice = 0;
    // The chain stops at the first failure, so no reply is read for a command that was not sent.
    bool ok =
        IsOpen() && Transfer(true, gen2::kCommandPipe, packet, sizeof packet, &count) && count <= gen2::kPacketSize;
    ok = ok && Transfer(false, gen2::kCommandPipe, reply, sizeof reply, &count);
    // Taken only after the transfers, so a GetStatus caller waits for a short copy and not for
    // USB.
    std::lock_guard status(m_statusLock);
    if (ok)
        std::memcpy(m_status, reply, sizeof m_status);
    else
        std::memset(m_status, 0, sizeof m_status);
}

int CPipeTransport::GetStatus(uint8_t* buffer, uint32_t length)
{
    // Longer requests are cut to one packet, and bytes beyond it are left untouched in the
    // caller's buffer.
    length = std::min<uint32_t>(length, gen2::kPacketSize);
    std::memset(buffer, 0, length);
    if (!IsOpen()) return 0;
    // The first call starts the polling, so it usually returns 0 with a zeroed buffer; callers
    // have to ask again once a poll has stored a reply.
    m_poller.StartOrResume(kFirstPollWait);
    std::lock_guard status(m_statusLock);
    std::memcpy(buffer, m_status, length);
    return std::any_of(buffer, buffer + length, [](uint8_t b) { return b != 0; }) ? 1 : 0;
}

// The pause lasts until the next GetStatus, which resumes the poller.
void CPipeTransport::SuspendStatusThread() { m_poller.Pause(); }

int CPipeTransport::StopStatusThread()
{
    // Read before Stop, because afterwards it could no longer tell whether the poller had been
    // running.
    const bool was = m_poller.Running();
    m_poller.Stop();
    return was ? 1 : 0;
}

}  // namespace k8322a
