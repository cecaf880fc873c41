/*
 * Drives a logic analyzer over a command pipe and two bulk pipes, from identification and image
 * download through capture to sample read-back and threshold calibration. CCmdPacket carries
 * single commands and checks their echoed replies, while CBulkPipe moves the data that a command
 * has announced. CDeviceOpt's entry points hold a mutex shared between processes for a whole
 * exchange, and the register helpers rely on their caller for it. The settings have their own
 * short lock and are copied out. A capture needs SetTriggerTable, SetupCapture and RunCapture in
 * that order; GetTriggerInfo and ReadSamples then fetch the result.
 */
#include "DeviceOpt.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PortLib.h"
#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace q = qx5200;

static constexpr const char* kTraceArea = "qx5200";

// ---- CCmdPacket --------------------------------------------------------------------------------

void CCmdPacket::Init(int deviceIndex, int opcode)
{
    m_device = deviceIndex;
    // The reply is zeroed here and not in SetOpcode, so a packet that is given another opcode
    // keeps its last reply until the next one arrives.
    std::memset(m_reply, 0, sizeof m_reply);
    SetOpcode(opcode);
}

void CCmdPacket::SetOpcode(int opcode)
{
    // The whole packet is cleared, so the payload has to be set after the opcode. SetPayload also
    // depends on the flags looked up here.
    m_packet = {};
    m_opcode = opcode;
    m_flags = q::OpcodeFlags(opcode);
    // the low byte of the opcode is the complement of its high byte
    m_packet.bytes[0] = uint8_t(opcode);
    // The low byte goes first: opcode FE01 leaves as 01 FE. Send compares the reply's first two
    // bytes with these.
    m_packet.bytes[1] = uint8_t(opcode >> 8);
}

BOOL CCmdPacket::SetPayload(const void* bytes, int length)
{
    if (!(m_flags & q::kFlagSend) || !(m_flags & q::kFlagPayload) || length < 0 || length > q::kPacketSize || !bytes) {
        VYN_TRACE(kTraceArea, "command %04X: payload of %d bytes refused (flags %d)", unsigned(m_opcode), length,
                  m_flags);
        return FALSE;
    }
    // The payload starts behind the two opcode bytes and the copy stops at kPayloadSize, so TRUE
    // means that at most that many bytes were taken.
    std::memcpy(m_packet.bytes + 2, bytes, size_t(std::min(length, q::kPayloadSize)));
    return TRUE;
}

BOOL CCmdPacket::Send()
{
    if (!(m_flags & q::kFlagSend)) {
        VYN_TRACE(kTraceArea, "command %04X: not an opcode of this family, not sent", unsigned(m_opcode));
        return FALSE;
    }
    // A negative index means no device: the command counts as sent without any transfer, and the
    // reply keeps its zeros from Init. Register reads then succeed and deliver zeros. CBulkPipe
    // has no such shortcut.
    if (m_device < 0) return TRUE;
    DWORD written = 0;
    if (!WritePort(m_device, q::kCommandPipe, m_packet.bytes, q::kPacketSize, &written, q::kTimeoutMs) ||
        written != DWORD(q::kPacketSize)) {
        VYN_TRACE(kTraceArea, "command %04X: write on command pipe %d failed (%lu of %d bytes sent)",
                  unsigned(m_opcode), q::kCommandPipe, (unsigned long)written, q::kPacketSize);
        return FALSE;
    }
    if (!(m_flags & q::kFlagReply)) return TRUE;
    DWORD read = 0;
    if (!ReadPort(m_device, q::kCommandPipe, m_reply, q::kReplySize, &read, q::kTimeoutMs) ||
        read != DWORD(q::kReplySize)) {
        VYN_TRACE(kTraceArea, "command %04X: reply on command pipe %d failed (%lu of %d bytes came back)",
                  unsigned(m_opcode), q::kCommandPipe, (unsigned long)read, q::kReplySize);
        return FALSE;
    }
    // A full-length reply can still belong to an earlier command that was answered late. The
    // echoed opcode tells them apart, so stale data is not taken for this command's answer.
    if (m_reply[0] != m_packet.bytes[0] || m_reply[1] != m_packet.bytes[1]) {
        VYN_TRACE(kTraceArea, "command %04X: the reply echoes %02X%02X instead", unsigned(m_opcode), m_reply[1],
                  m_reply[0]);
        return FALSE;
    }
    return TRUE;
}

BOOL CCmdPacket::GetReply(void* buffer, int* length) const
{
    // The buffer must have room for kReplySize bytes, since length is only an output. The flags
    // say that the opcode has a reply, not that one arrived, so callers check Send first.
    if ((m_flags & (q::kFlagSend | q::kFlagReply)) != (q::kFlagSend | q::kFlagReply) || !buffer) return FALSE;
    std::memcpy(buffer, m_reply, q::kReplySize);
    if (length) *length = q::kReplySize;
    return TRUE;
}

// ---- CBulkPipe ---------------------------------------------------------------------------------

BOOL CBulkPipe::ReadCmd(void* buffer, DWORD length, DWORD* transferred)
{
    // Reads the command pipe without the echo check of CCmdPacket::Send; DownloadFpga uses it for
    // replies that come only after the bulk data.
    return ReadPort(m_device, q::kCommandPipe, buffer, length, transferred, q::kTimeoutMs);
}

BOOL CBulkPipe::WriteBulk(const void* buffer, DWORD length, DWORD* transferred)
{
    return WritePort(m_device, q::kBulkOutPipe, const_cast<void*>(buffer), length, transferred, q::kTimeoutMs);
}

BOOL CBulkPipe::ReadBulk(void* buffer, DWORD length, DWORD* transferred)
{
    return ReadPort(m_device, q::kBulkInPipe, buffer, length, transferred, q::kTimeoutMs);
}

// ---- CDeviceOpt --------------------------------------------------------------------------------

// Holds the named mutex that every driver process of this family shares.
class CDeviceOpt::Lock {
public:
    explicit Lock(HANDLE mutex) : m_mutex(mutex)
    {
        // Waits without a time limit. An abandoned mutex, whose owner ended without releasing it,
        // counts as held because Windows passes ownership on in that case. If the mutex could not
        // be created, the work goes ahead without it and the destructor releases nothing.
        m_held = m_mutex && WaitForSingleObject(m_mutex, INFINITE) != WAIT_FAILED;
    }
    ~Lock()
    {
        if (m_held) ReleaseMutex(m_mutex);
    }
    // A copy would release the same mutex a second time.
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE m_mutex;
    bool m_held = false;
};

CDeviceOpt::CDeviceOpt(int deviceIndex, const q::ModelConstants& model, std::string imageFolder)
    : m_device(deviceIndex),
      m_model(model),
      m_imageFolder(std::move(imageFolder)),
      m_settings(q::DefaultSettings(model))
{
    m_mutex = CreateMutex(nullptr, FALSE, kMutexName);
}

CDeviceOpt::~CDeviceOpt()
{
    if (m_mutex) CloseHandle(m_mutex);
}

q::CaptureSettings CDeviceOpt::Settings() const
{
    // The caller gets a copy made under the lock, so one consistent set of values serves a whole
    // operation even if another thread stores new settings meanwhile.
    std::lock_guard guard(m_settingsLock);
    return m_settings;
}

void CDeviceOpt::GetSettings(q::CaptureSettings* copy) const
{
    if (copy) *copy = Settings();
}

int CDeviceOpt::Validate(q::CaptureSettings& settings) const { return q::Validate(settings, m_model) ? 0 : -1; }

int CDeviceOpt::SetSettings(const q::CaptureSettings& settings)
{
    // Validate takes a mutable reference, so it works on a copy: a refused call leaves both the
    // caller's settings and the stored ones as they were, and an accepted one stores the copy as
    // Validate left it.
    q::CaptureSettings checked = settings;
    if (Validate(checked) != 0) return -1;
    {
        std::lock_guard guard(m_settingsLock);
        m_settings = checked;
    }
    // The settings lock is already released here, so threads that only read settings do not wait
    // while another process holds the device. The return value reports validation only, not
    // whether the thresholds reached the analyzer.
    Lock lock(m_mutex);
    SetDac(checked.DacA, checked.DacB);
    return 0;
}

void CDeviceOpt::LoadSettings(const q::CaptureSettings& settings)
{
    // Nothing is validated and nothing is sent, so the caller must pass settings already checked,
    // and the analyzer keeps its present thresholds.
    std::lock_guard guard(m_settingsLock);
    m_settings = settings;
}

BOOL CDeviceOpt::SetTriggerTable(const TriggerStep* steps, int count)
{
    if (!steps || count < 1) return FALSE;
    Lock lock(m_mutex);
    // The steps are copied, so the caller may free them. They reach the analyzer only through
    // LoadTrigger or SetupCapture, which also enforce the upper limit on their number.
    m_triggerTable.assign(steps, steps + count);
    return TRUE;
}

float CDeviceOpt::GetSampleRate() const
{
    const q::CaptureSettings s = Settings();
    // While a changed rate is not yet in effect, the applied one is reported. SetupCapture makes
    // the two equal and clears the flag once the clock read-back matches.
    return s.RateChanged ? s.AppliedRate : s.Rate;
}

// ---- Registers ---------------------------------------------------------------------------------

BOOL CDeviceOpt::ReadRegister(uint32_t address, uint32_t length, uint8_t* out, uint8_t access)
{
    // The data sits behind a header in a reply of fixed size, so a longer request would make the
    // copy below run past the reply. The caller's buffer must hold length bytes.
    if (length > uint32_t(q::kReplySize - q::kReplyDataOffset)) return FALSE;
    CCmdPacket packet;
    packet.Init(m_device, q::kOpRegisterRead);
    const std::vector<uint8_t> payload = q::RegisterPayload(access, address, length);
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) {
        VYN_TRACE(kTraceArea, "register %04X: read of %u bytes failed", unsigned(address), unsigned(length));
        return FALSE;
    }
    std::memcpy(out, packet.Reply() + q::kReplyDataOffset, length);
    return TRUE;
}

BOOL CDeviceOpt::WriteRegister(uint32_t address, const uint8_t* data, uint32_t length)
{
    if (length > uint32_t(q::kMaxRegisterData)) return FALSE;
    CCmdPacket packet;
    packet.Init(m_device, q::kOpRegisterWrite);
    const std::vector<uint8_t> payload = q::RegisterPayload(q::kAccessRegister, address, length, data, length);
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) {
        VYN_TRACE(kTraceArea, "register %04X: write of %u bytes failed", unsigned(address), unsigned(length));
        return FALSE;
    }
    return TRUE;
}

BOOL CDeviceOpt::WriteWord(uint32_t address, uint32_t value)
{
    uint8_t bytes[4];
    q::PutU32(bytes, value);
    return WriteRegister(address, bytes, 4);
}

BOOL CDeviceOpt::ReadStatus(uint8_t status[q::kStatusBytes])
{
    return ReadRegister(q::kRegControl, q::kStatusBytes, status);
}

BOOL CDeviceOpt::ReadClock(q::ClockReading* clock)
{
    uint8_t bytes[q::kClockReadBytes];
    if (!ReadRegister(q::kRegClock, q::kClockReadBytes, bytes)) return FALSE;
    *clock = q::DecodeClock(bytes);
    return TRUE;
}

BOOL CDeviceOpt::ReadFill(uint32_t last, uint32_t* percent)
{
    // The share is taken in 64 bits: with last = 999 and a fill of 250 it is 250 * 100 / 1000 =
    // 25. In 32 bits the product would overflow from a fill of 42,949,673 on, and last =
    // 0xFFFFFFFF would make the divisor 0.
    uint8_t bytes[4];
    if (!ReadRegister(q::kRegFill, 4, bytes)) return FALSE;
    *percent = uint32_t(uint64_t(q::GetU32(bytes)) * 100 / (uint64_t(last) + 1));
    return TRUE;
}

BOOL CDeviceOpt::ReadCompression(uint8_t bytes[q::kCompressionBytes])
{
    return ReadRegister(q::kRegCompression, q::kCompressionBytes, bytes);
}

BOOL CDeviceOpt::ReadTriggerFlags(uint8_t* flags)
{
    // The address is the one ReadStatus uses; the access code alone makes the analyzer return the
    // trigger flags instead.
    return ReadRegister(q::kRegControl, 1, flags, q::kAccessTriggerFlags);
}

BOOL CDeviceOpt::SetDac(int dacA, int dacB)
{
    // Both pods share this register and are written together, so a caller that changes one code
    // must pass the other's current value too.
    uint8_t bytes[4];
    q::PutU16(bytes, uint32_t(dacA));
    q::PutU16(bytes + 2, uint32_t(dacB));
    return WriteRegister(q::kRegThresholds, bytes, 4);
}

BOOL CDeviceOpt::Identify(uint8_t reply[q::kReplySize])
{
    CCmdPacket packet;
    packet.Init(m_device, q::kOpIdentify);
    return packet.Send() && packet.GetReply(reply, nullptr);
}

// ---- Identification and status -----------------------------------------------------------------

BOOL CDeviceOpt::ReadVersion(DeviceInfo* info)
{
    Lock lock(m_mutex);
    uint8_t reply[q::kReplySize];
    if (!info || !Identify(reply)) {
        VYN_TRACE(kTraceArea, "version read: no identification reply");
        return FALSE;
    }
    const q::Identity id = q::ParseIdentity(reply);
    info->VersionWord = id.versionWord;
    info->FirmwareVersion = id.firmwareVersion;
    info->UsbVersion = id.usbVersion;
    info->AlgorithmVersion = id.algorithmVersion;
    // The serial number is the device id in upper-case hex without leading zeros, so 0x00C0DE41
    // becomes "C0DE41".
    std::snprintf(info->SerialNumber, sizeof info->SerialNumber, "%X", unsigned(id.deviceId));
    return TRUE;
}

BOOL CDeviceOpt::GetDevStatus(DeviceStatus* status)
{
    Lock lock(m_mutex);
    *status = DeviceStatus{};
    // The last known state and levels are filled in first, so a poll that fails before the status
    // is parsed still returns defined values.
    status->CaptureState = BYTE(m_lastCaptureState);
    status->Levels.Words[0] = m_previousLevels;
    if (!m_ready) {
        // An analyzer that is (re)identified starts from no capture: flags without a capture
        // state then leave it idle rather than repeating what was seen before it was lost.
        m_lastCaptureState = kCaptureIdle;
        status->State = kDeviceOffline;
        status->CaptureState = kCaptureIdle;
        uint8_t reply[q::kReplySize];
        if (!Identify(reply)) {
            VYN_TRACE(kTraceArea, "status: no identification reply");
            m_ready = false;
            return FALSE;
        }
        const q::Identity id = q::ParseIdentity(reply);
        if (id.identity != m_model.identity) {
            VYN_TRACE(kTraceArea, "status: identity byte %02X is not the %s's %02X", id.identity, m_model.name,
                      m_model.identity);
            m_ready = false;
            return FALSE;
        }
        // m_ready stays false here, so every poll identifies the analyzer again until it reports
        // that it is configured.
        if (!id.configured) {
            status->State = kDeviceUnconfigured;
            return FALSE;
        }
        m_ready = true;
    }
    status->State = kDeviceReady;
    uint8_t bytes[q::kStatusBytes];
    if (!ReadStatus(bytes)) {
        VYN_TRACE(kTraceArea, "status: status register read failed; the analyzer is identified again");
        // This takes effect on the next poll, which starts with identification instead of trusting
        // a connection that has just failed.
        m_ready = false;
        return FALSE;
    }
    const q::StatusReading reading = q::ParseStatus(bytes);
    // A negative value means that the flags carry no capture state. The last known one is then
    // repeated, and DriverByte9 = 1 marks it as repeated.
    if (reading.captureState >= 0) {
        m_lastCaptureState = reading.captureState;
        status->DriverByte9 = 0;
    } else {
        status->DriverByte9 = 1;
    }
    status->CaptureState = BYTE(m_lastCaptureState);
    status->Triggered = reading.triggered ? 1 : 0;
    status->DriverByte8 = reading.passedToHost ? 1 : 0;
    status->Progress = reading.progressPercent;
    status->DriverByte4 = reading.driverByte;
    status->Levels.Words[0] = reading.levels;
    status->PrevLevels.Words[0] = reading.prevLevels;
    status->FreqCountA = reading.freqCountA;
    status->FreqCountB = reading.freqCountB;
    status->PodMask = 0;  // every pod is usable in every mode
    m_previousLevels = reading.levels;
    // Each clock type belongs to a particular image, so a mismatch means that the loaded image no
    // longer fits the settings, and the right one is downloaded within this poll. The status has
    // been filled in by now, so the call returns TRUE even if that fails; clearing m_ready makes
    // the next poll start over.
    q::ClockReading clock;
    if (!ReadClock(&clock)) {
        VYN_TRACE(kTraceArea, "status: clock read-back failed");
        m_ready = false;
    } else if (clock.clockType != Settings().ClockType && !DownloadFpga()) {
        VYN_TRACE(kTraceArea, "status: clock type %d read back, %d wanted, and the image download failed",
                  clock.clockType, Settings().ClockType);
        m_ready = false;
    }
    return TRUE;
}

// ---- Configuration image -----------------------------------------------------------------------

std::string CDeviceOpt::ImagePath(int clockType) const
{
    // Both external clock edges share the "-c" image, and clock types not named here use "-a".
    const char* kind = clockType == q::kClockType200MHz                                              ? "-b.dll"
                       : clockType == q::kClockTypeExtRising || clockType == q::kClockTypeExtFalling ? "-c.dll"
                                                                                                     : "-a.dll";
    return m_imageFolder + "/" + m_model.imageStem + kind;
}

BOOL CDeviceOpt::Configure()
{
    Lock lock(m_mutex);
    return DownloadFpga();
}

BOOL CDeviceOpt::DownloadFpga()
{
    // The caller must hold the device mutex, as Configure and GetDevStatus do. One settings copy
    // supplies both the image path and the clock bytes written at the end, so the two cannot
    // disagree.
    const q::CaptureSettings s = Settings();
    const std::string path = ImagePath(s.ClockType);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        VYN_TRACE(kTraceArea, "image download: cannot open \"%s\"", path.c_str());
        return FALSE;
    }
    // The extra byte exposes an oversized file: a read that fills the buffer returns
    // kMaxImageBytes + 1, which the check below refuses, instead of a silently shortened image.
    std::vector<uint8_t> image(q::kMaxImageBytes + 1);
    const size_t size = std::fread(image.data(), 1, image.size(), file);
    std::fclose(file);
    if (size == 0 || size > q::kMaxImageBytes) {  // empty, or larger than the device's configuration memory
        VYN_TRACE(kTraceArea, "image download: \"%s\" is empty or larger than %u bytes", path.c_str(),
                  unsigned(q::kMaxImageBytes));
        return FALSE;
    }
    CCmdPacket packet;
    packet.Init(m_device, q::kOpImageDownload);
    uint8_t length[4];
    q::PutU32(length, uint32_t(size));
    if (!packet.SetPayload(length, 4) || !packet.Send()) return FALSE;
    CBulkPipe pipe(m_device);
    for (size_t sent = 0; sent < size;) {
        const DWORD chunk = DWORD(std::min<size_t>(q::kImageChunk, size - sent));
        DWORD written = 0;
        if (!pipe.WriteBulk(image.data() + sent, chunk, &written) || written == 0) {
            VYN_TRACE(kTraceArea, "image download: write on bulk pipe %d failed at byte %zu of %zu", q::kBulkOutPipe,
                      sent, size);
            return FALSE;
        }
        // A short write is continued from where it stopped. A write of 0 bytes counts as a failure
        // above, since the loop would otherwise never end.
        sent += written;
    }
    uint8_t reply[q::kReplySize];
    DWORD read = 0;
    // Two replies follow the image, and both must be taken from the pipe, or the one left over
    // would be read as the answer to the next command. The second overwrites the first, so only
    // the closing one is checked.
    for (int i = 0; i < 2; ++i) {
        if (!pipe.ReadCmd(reply, q::kReplySize, &read) || read != DWORD(q::kReplySize)) {
            VYN_TRACE(kTraceArea, "image download: reply %d on command pipe %d failed (%lu bytes)", i + 1,
                      q::kCommandPipe, (unsigned long)read);
            return FALSE;
        }
    }
    if (q::GetU16(reply) != uint32_t(q::kOpImageDownload)) {
        VYN_TRACE(kTraceArea, "image download: the closing reply begins with %04X, not FE01",
                  unsigned(q::GetU16(reply)));
        return FALSE;
    }
    const std::vector<uint8_t> clock = q::ImageClockBytes(s);
    return WriteRegister(q::kRegClock, clock.data(), uint32_t(clock.size()));
}

// ---- Capture -----------------------------------------------------------------------------------

BOOL CDeviceOpt::SetupCapture(DWORD channelsInUse)
{
    Lock lock(m_mutex);
    q::CaptureSettings s = Settings();
    const q::ChannelSetup setup = q::ChannelSetupFor(s, channelsInUse);
    // The timing state goes into the local copy before the pre-trigger count and clock bytes are
    // worked out from it.
    s.TimingState = setup.timingState;
    const uint32_t preTrigger = q::PreTriggerCount(s);
    const std::vector<uint8_t> clock = q::CaptureClockBytes(s, preTrigger, setup);
    {
        std::lock_guard guard(m_settingsLock);
        // Only this field is stored. Writing back the whole local copy would undo settings that
        // another thread stored since it was taken.
        m_settings.TimingState = setup.timingState;
    }
    // The depth register takes the last word's index, so a depth of 4096 is written as 4095. A
    // failure in any of the three steps skips those after it.
    if (!WriteRegister(q::kRegClock, clock.data(), uint32_t(clock.size())) || !LoadTriggerUnlocked() ||
        !WriteDepth(s.Depth - 1)) {
        VYN_TRACE(kTraceArea, "capture set-up failed");
        return FALSE;
    }
    q::ClockReading reading;
    if (!ReadClock(&reading)) {
        VYN_TRACE(kTraceArea, "capture set-up: clock read-back failed");
        return FALSE;
    }
    // A different clock type is no failure here: the new rate just stays unconfirmed, and the next
    // GetDevStatus poll downloads the matching image.
    if (reading.clockType == s.ClockType) {
        std::lock_guard guard(m_settingsLock);
        m_settings.AppliedRate = m_settings.Rate;
        m_settings.RateChanged = 0;
    }
    return TRUE;
}

BOOL CDeviceOpt::LoadTrigger()
{
    Lock lock(m_mutex);
    return LoadTriggerUnlocked();
}

BOOL CDeviceOpt::LoadTriggerUnlocked()
{
    const int count = int(m_triggerTable.size());
    if (count < 1 || count > q::kMaxTriggerRecords) {
        VYN_TRACE(kTraceArea, "trigger load: %d records, 1..%d allowed", count, q::kMaxTriggerRecords);
        return FALSE;
    }
    const std::vector<uint8_t> packed =
        q::PackTriggerTable(reinterpret_cast<const uint8_t*>(m_triggerTable.data()), count);
    CBulkPipe pipe(m_device);
    // Rounds up so that a partly filled block is sent too: with 8 records to a block, 9 records
    // would give (9 + 7) / 8 = 2 blocks, the second with one record.
    const int blocks = (count + q::kRecordsPerBlock - 1) / q::kRecordsPerBlock;
    for (int b = 0; b < blocks; ++b) {
        const int records = std::min(q::kRecordsPerBlock, count - b * q::kRecordsPerBlock);
        const uint32_t bytes = uint32_t(records * q::kHardwareRecordSize);
        // Every block is written to the same RAM address, so this register must select the block
        // before its data is sent.
        if (!WriteByte(q::kRegTriggerBlock, uint8_t(b))) return FALSE;
        CCmdPacket packet;
        packet.Init(m_device, q::kOpTriggerBlockWrite);
        const std::vector<uint8_t> payload = q::RegisterPayload(q::kAccessRegister, q::kTriggerRamAddress, bytes);
        DWORD written = 0;
        if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send() ||
            !pipe.WriteBulk(packed.data() + size_t(b) * q::kRecordsPerBlock * q::kHardwareRecordSize, bytes,
                            &written) ||
            written != bytes) {
            VYN_TRACE(kTraceArea, "trigger load: block %d of %u bytes failed (%lu written on bulk pipe %d)", b,
                      unsigned(bytes), (unsigned long)written, q::kBulkOutPipe);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CDeviceOpt::RunCapture()
{
    // Each write happens only if the one before it succeeded, so a failed reset never starts a
    // run.
    Lock lock(m_mutex);
    // the run sequence: reset the control logic, release it, then run with the options
    return WriteByte(q::kRegControl, 1) && WriteByte(q::kRegControl, 0) &&
           WriteByte(q::kRegControl, q::ControlValue(Settings()));
}

BOOL CDeviceOpt::StopCapture()
{
    Lock lock(m_mutex);
    return WriteByte(q::kRegControl, 0);
}

BOOL CDeviceOpt::GetCaptureInfo(q::CaptureInfo* info, int clockType)
{
    // The callers hold the device mutex, which keeps other driver processes from changing the
    // registers between these separate reads.
    uint8_t flags = 0;
    uint8_t pointers[q::kPointerBytes];
    uint8_t compression[q::kCompressionBytes];
    if (!ReadTriggerFlags(&flags) || !ReadRegister(q::kRegDepth, q::kPointerBytes, pointers)) {
        VYN_TRACE(kTraceArea, "capture information: trigger flags or capture pointers unread");
        return FALSE;
    }
    *info = q::ParseCapturePointers(pointers, m_model, clockType);
    info->wrapped = (flags & q::kTrigFlagWrapped) != 0;
    info->triggered = (flags & q::kTrigFlagTriggered) != 0;
    // The fill can only be read after the pointers are parsed, because its percentage is relative
    // to info->last.
    if (!ReadFill(info->last, &info->fillPercent) || !ReadCompression(compression)) return FALSE;
    info->compressed = (compression[4] & q::kCompressionOn) != 0;
    return TRUE;
}

BOOL CDeviceOpt::GetTriggerInfo(int64_t* triggerWord, int64_t* extra)
{
    Lock lock(m_mutex);
    const int clockType = Settings().ClockType;
    q::CaptureInfo info;
    if (!GetCaptureInfo(&info, clockType)) return FALSE;
    const q::TriggerInfo t = q::TriggerInfoFor(info, clockType);
    *triggerWord = t.triggerWord;
    *extra = t.extra;
    return TRUE;
}

BOOL CDeviceOpt::ReadSamples(ReadBackRecord& record)
{
    Lock lock(m_mutex);
    // Cleared before anything can fail, so an early return does not leave the byte count of a
    // previous read-back.
    record.bytesRead = 0;
    const int clockType = Settings().ClockType;
    uint8_t compression[q::kCompressionBytes];
    q::CaptureInfo info;
    if (!ReadCompression(compression) || !GetCaptureInfo(&info, clockType)) return FALSE;
    const bool compressed = (compression[4] & q::kCompressionOn) != 0;
    record.marker = compressed ? q::kRunLengthMarker : 0;
    // The low bits of this byte number the channel that carries the run-length mark, so 31 gives
    // the mask 0x80000000.
    record.carrierBit = compressed ? 1u << (compression[4] & q::kCompressionCarrierMask) : 0;
    const q::ReadWindow window = q::ReadWindowFor(info, clockType);
    // The caller sizes the buffer and it is never enlarged here, so a window that does not fit is
    // refused before the analyzer is asked for data.
    if (window.byteCount > record.buffer.size()) {
        VYN_TRACE(kTraceArea, "sample read: window of %llu bytes exceeds the %zu-byte buffer",
                  (unsigned long long)window.byteCount, record.buffer.size());
        return FALSE;
    }
    if (!WriteReadStart(window.startWord)) return FALSE;
    CCmdPacket packet;
    packet.Init(m_device, q::kOpSampleRead);
    std::vector<uint8_t> payload = q::RegisterPayload(q::kAccessRegister, 0, uint32_t(window.byteCount));
    payload.insert(payload.end(), std::begin(q::kSampleReadTail), std::end(q::kSampleReadTail));
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) return FALSE;
    // The analyzer's own count decides how much is read and may differ from the window requested,
    // so it is checked against the buffer separately.
    const uint32_t announced = q::GetU32(packet.Reply() + q::kReplyDataOffset);
    if (announced > record.buffer.size()) {
        VYN_TRACE(kTraceArea, "sample read: the analyzer announces %u bytes, the buffer holds %zu", unsigned(announced),
                  record.buffer.size());
        return FALSE;
    }
    if (!ReadSampleBytes(record, announced)) return FALSE;
    record.doubleRate = clockType == q::kClockType200MHz;
    return TRUE;
}

// Reads exactly byteCount bytes in chunks; anything less is a failed read-back (a buffer that
// is partly or wholly zero-filled is never handed to the decoders as a capture).
BOOL CDeviceOpt::ReadSampleBytes(ReadBackRecord& record, uint32_t byteCount)
{
    CBulkPipe pipe(m_device);
    size_t got = 0;
    while (got < byteCount) {
        const DWORD chunk = DWORD(std::min<size_t>(q::kReadChunk, byteCount - got));
        DWORD read = 0;
        if (!pipe.ReadBulk(record.buffer.data() + got, chunk, &read) || read == 0) {
            VYN_TRACE(kTraceArea, "sample read: bulk pipe %d stopped after %zu of %u bytes", q::kBulkInPipe, got,
                      unsigned(byteCount));
            record.bytesRead = got;
            return FALSE;
        }
        got += read;
    }
    record.bytesRead = got;
    // A capture announced with 0 bytes skips the loop and is reported as a failure too.
    return byteCount > 0;
}

// ---- Threshold calibration -----------------------------------------------------------------------

static constexpr int kSettleReads = 5;
// Five reads at this spacing make each voltage tried take up to half a second.
static constexpr DWORD kSettleMs = 100;
static constexpr float kSweepStep = 0.1f;
static constexpr int kProgressStep = 10;
static constexpr int kHalfway = 50;
static constexpr int kDone = 100;

int CDeviceOpt::CheckThreshold(int pod, DWORD mask, int code)
{
    const q::CaptureSettings s = Settings();
    // Returns 1 if the levels stand still at this code, 0 if they move and -1 if the code could
    // not be tested. The other pod keeps its stored code, because both are written together.
    if (!SetDac(pod == 0 ? code : s.DacA, pod == 0 ? s.DacB : code)) return -1;
    DWORD seen[kSettleReads] = {};
    for (int i = 0; i < kSettleReads; ++i) {
        Sleep(kSettleMs);
        uint8_t status[q::kStatusBytes];
        if (!ReadStatus(status)) return i + 1 < kSettleReads ? -1 : 0;
        const DWORD first = q::GetU32(status + 4) & mask;
        const DWORD second = q::GetU32(status + 8) & mask;
        // The first two reads only let the input settle; from the third on, a difference between
        // the two level words already counts as movement.
        if (i >= 2 && first != second) return 0;
        seen[i] = first;
    }
    // the last three reads must agree: the threshold lies outside the signal's swing
    return seen[2] == seen[3] && seen[3] == seen[4] ? 1 : 0;
}

static bool LandsOn(float v, std::initializer_list<float> marks)
{
    // Repeated steps of 0.1f gather rounding errors, so an exact comparison could miss a mark.
    for (float m : marks)
        if (std::fabs(v - m) < 0.0001f) return true;
    return false;
}

BOOL CDeviceOpt::AutoAdjust(const ProgressFn& progress, int pod, float* startVolts, float* endVolts, float* result)
{
    if (!startVolts || !endVolts || !result) return FALSE;
    // Held for the whole sweep, so other driver processes wait until the calibration ends.
    Lock lock(m_mutex);
    // Pod 0 is judged by channels 0 to 15, and any other pod number by channels 16 to 31.
    const DWORD mask = pod == 0 ? 0x0000FFFFu : 0xFFFF0000u;
    auto report = [&](int percent) {
        if (progress) progress(percent);
    };
    int percent = 0;
    bool lowFound = false;
    bool highFound = false;
    float low = 0;
    float high = 0;
    // Phase 1: from the lowest voltage up until the levels start to move; the start voltage is
    // always tried, wherever it lies.
    float v = *startVolts;
    do {
        const int r = CheckThreshold(pod, mask, q::DacFromVolts(v));
        if (r == 0) {
            low = v;
            lowFound = true;
        }
        // Movement and a failed test both end the sweep, but only movement sets lowFound.
        if (r != 1) break;
        v += kSweepStep;
        if (LandsOn(v, {-3.5f, -2.5f, -1.5f, -0.5f})) report(percent += kProgressStep);
    } while (v < 0.1f);
    // The marks add at most 4 * 10 = 40 percent, fewer if the sweep starts above some of them or
    // stops early, so the half-way point is reported explicitly.
    report(kHalfway);
    // Phase 2: from the highest voltage down.
    percent = kHalfway;
    v = *endVolts;
    do {
        const int r = CheckThreshold(pod, mask, q::DacFromVolts(v));
        if (r == 0) {
            high = v;
            highFound = true;
        }
        if (r != 1) break;
        v -= kSweepStep;
        if (LandsOn(v, {3.5f, 2.5f, 1.5f, 0.5f})) report(percent += kProgressStep);
    } while (v > -0.1f);
    report(kDone);
    // With movement first seen at 0.0 V from below and 3.2 V from above, the result is the middle,
    // 1.6 V. If either limit is missing, the pod's stored threshold is returned instead, and the
    // missing limit comes back as 0.
    const q::CaptureSettings s = Settings();
    *result = lowFound && highFound ? low + (high - low) * 0.5f : (pod == 0 ? s.ThresholdA : s.ThresholdB);
    *startVolts = lowFound ? low : 0;
    *endVolts = highFound ? high : 0;
    // The sweep left its last trial code in the register, so the stored codes are put back. The
    // new threshold is only returned; applying it is up to the caller.
    SetDac(s.DacA, s.DacB);
    return TRUE;
}
