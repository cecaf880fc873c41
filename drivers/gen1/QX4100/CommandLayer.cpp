/*
 * Runs one analyzer over two pipes: command packets and their replies travel on the command pipe,
 * while images, trigger records, live levels and samples travel on the bulk pipe. A CCmdPacket16
 * is built per command, given its payload, sent, and then asked for its reply. The device class's
 * public methods that exchange data take the family mutex once for a whole sequence; the private
 * register, identify, live-level and bulk helpers rely on their caller holding it. m_ready lets a
 * poll skip identification after an earlier success, and the settings sit behind a separate lock
 * until a capture starts.
 */
#include "CommandLayer.h"

#include <algorithm>
#include <cstdio>

#include "PortLib.h"
#include "StandInGuard.h"
#include "platform/core/Trace.h"

namespace qx4100 {

// ---- CCmdPacket16 ------------------------------------------------------------------------------

CCmdPacket16::CCmdPacket16(int device, int opcode) : m_device(device), m_opcode(opcode), m_info(InfoOf(opcode))
{
    // The rest of the packet stays zero from its initializer, so a command sent without
    // SetPayload, such as the identify request, carries an all-zero payload.
    PutU16(m_packet.opcode, uint32_t(opcode));
}

// A payload shorter than kPayloadSize leaves the bytes behind it as they were, which is zero in a
// fresh packet. Opcodes that InfoOf lists without a payload are refused here, before any transfer.
BOOL CCmdPacket16::SetPayload(const void* bytes, int length)
{
    if (!m_info.payload || !bytes || length < 0 || length > kPayloadSize) {
        VYN_TRACE(kTraceArea, "command %04X: payload of %d bytes refused", unsigned(m_opcode), length);
        return FALSE;
    }
    std::memcpy(m_packet.payload, bytes, size_t(length));
    return TRUE;
}

BOOL CCmdPacket16::Send()
{
    if (!m_info.known) {
        VYN_TRACE(kTraceArea, "command %04X: not an opcode of this family, not sent", unsigned(m_opcode));
        return FALSE;
    }
    DWORD written = 0;
    // A short write counts as a failure too, so no reply is waited for after an incomplete
    // command.
    if (!WritePort(m_device, kCommandPipe, &m_packet, kPacketSize, &written, kTimeoutMs) || written != kPacketSize) {
        VYN_TRACE(kTraceArea, "command %04X: write on command pipe %d failed (%lu of %d bytes sent)",
                  unsigned(m_opcode), kCommandPipe, (unsigned long)written, kPacketSize);
        return FALSE;
    }
    // Register and trigger writes end here. Nothing acknowledges them, so TRUE means only that the
    // packet went out.
    if (!m_info.reply) return TRUE;
    DWORD read = 0;
    // Replies may be shorter than kReplySize as long as the first kReplyKept bytes arrived;
    // readers of Reply() must stay inside that part.
    if (!ReadPort(m_device, kCommandPipe, m_reply, kReplySize, &read, kTimeoutMs) || read < DWORD(kReplyKept)) {
        VYN_TRACE(kTraceArea, "command %04X: reply on command pipe %d failed (%lu of %d bytes came back)",
                  unsigned(m_opcode), kCommandPipe, (unsigned long)read, kReplySize);
        return FALSE;
    }
    return TRUE;
}

// Meaningful only after a successful Send of an opcode with a reply. It is left to the caller
// because not all replies begin with the opcode: the identify reply has a version word there.
BOOL CCmdPacket16::Echoed() const
{
    if (GetU16(m_reply) == uint32_t(m_opcode)) return TRUE;
    VYN_TRACE(kTraceArea, "command %04X: the reply begins with %04X", unsigned(m_opcode), unsigned(GetU16(m_reply)));
    return FALSE;
}

// ---- Registers ---------------------------------------------------------------------------------

CQX4100DeviceOpt::CQX4100DeviceOpt(int device, const ModelFacts& model, std::string imageFolder)
    : m_device(device),
      m_model(model),
      m_imageFolder(std::move(imageFolder)),
      m_mutex(kMutexName, kTraceArea)
{}

// The length limit comes from kReplyKept, the part of a reply that Send guarantees, less the bytes
// before the data. On failure `out` is not written, so callers must not read it then.
BOOL CQX4100DeviceOpt::ReadRegister(uint16_t address, uint16_t length, uint8_t* out)
{
    if (length > kReplyKept - kReplyDataOffset) return FALSE;
    CCmdPacket16 packet(m_device, kOpRegisterRead);
    const std::vector<uint8_t> payload = RegisterPayload(address, length);
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) {
        VYN_TRACE(kTraceArea, "register %04X: read of %u bytes failed", unsigned(address), unsigned(length));
        return FALSE;
    }
    std::memcpy(out, packet.Reply() + kReplyDataOffset, length);
    return TRUE;
}

BOOL CQX4100DeviceOpt::WriteRegister(uint16_t address, const uint8_t* data, uint16_t length)
{
    if (length > kMaxRegisterData) return FALSE;
    CCmdPacket16 packet(m_device, kOpRegisterWrite);
    const std::vector<uint8_t> payload = RegisterPayload(address, length, data, length);
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) {
        VYN_TRACE(kTraceArea, "register %04X: write of %u bytes failed", unsigned(address), unsigned(length));
        return FALSE;
    }
    return TRUE;
}

// Gathers pieces until `length` bytes are in. The time-out applies to each piece, not to the
// whole, and *got stays correct on failure, so the caller can tell how far the transfer came.
BOOL CQX4100DeviceOpt::ReadBulk(uint8_t* buffer, uint32_t length, uint32_t* got)
{
    *got = 0;
    while (*got < length) {
        const DWORD chunk = std::min<DWORD>(kChunk, length - *got);
        DWORD read = 0;
        // A successful read of zero bytes must end the loop, since *got would otherwise never
        // advance.
        if (!ReadPort(m_device, kBulkPipe, buffer + *got, chunk, &read, kTimeoutMs) || read == 0) {
            VYN_TRACE(kTraceArea, "bulk pipe %d stopped after %u of %u bytes", kBulkPipe, unsigned(*got),
                      unsigned(length));
            return FALSE;
        }
        *got += read;
    }
    return TRUE;
}

// ---- Settings ----------------------------------------------------------------------------------

CaptureSettings CQX4100DeviceOpt::Settings() const
{
    std::lock_guard guard(m_settingsLock);
    return m_settings;
}

int CQX4100DeviceOpt::SetSettings(const CaptureSettings& settings)
{
    // Refused settings leave the stored ones in place. Accepted ones take effect at the next
    // StartCapture, which reads them then.
    if (!Validate(settings)) return -1;
    LoadSettings(settings);
    return 0;  // the thresholds are fixed in this hardware: nothing is sent
}

// Stores without checking. Callers must pass settings that satisfy Validate, because Divider
// counts on that when the capture is set up.
void CQX4100DeviceOpt::LoadSettings(const CaptureSettings& settings)
{
    std::lock_guard guard(m_settingsLock);
    m_settings = settings;
}

// ---- Identification and status -------------------------------------------------------------------

BOOL CQX4100DeviceOpt::ReadVersion(DeviceInfo* info)
{
    gen1::CFamilyLock lock(m_mutex);
    CCmdPacket16 packet(m_device, kOpIdentify);
    // The null test comes first, so no command is sent when there is nowhere to put the answer.
    if (!info || !packet.Send()) return FALSE;
    const Identity id = ParseIdentity(packet.Reply());
    info->VersionWord = id.versionWord;
    info->FirmwareVersion = id.firmwareVersion;
    info->UsbVersion = id.usbVersion;
    info->AlgorithmVersion = id.firmwareVersion;
    // The serial number is the device id in upper-case hex without leading zeros: 0x00012AB0
    // becomes "12AB0".
    std::snprintf(info->SerialNumber, sizeof info->SerialNumber, "%X", unsigned(id.deviceId));
    return TRUE;
}

// Starts from offline, so a failed exchange or another model's identity byte leaves that state. An
// unconfigured analyzer also returns FALSE but gets its own state, which tells the caller that an
// image is needed. On success the caller sets the state.
BOOL CQX4100DeviceOpt::Identify(DeviceStatus* status)
{
    status->State = kDeviceOffline;
    CCmdPacket16 packet(m_device, kOpIdentify);
    if (!packet.Send()) return FALSE;
    const Identity id = ParseIdentity(packet.Reply());
    if (!IdentityMatches(m_model, id.identity)) {
        VYN_TRACE(kTraceArea, "status: identity byte %02X is not the %s's", id.identity, m_model.name);
        return FALSE;
    }
    if (!id.configured) {
        status->State = kDeviceUnconfigured;
        return FALSE;
    }
    m_ready = true;
    return TRUE;
}

BOOL CQX4100DeviceOpt::ReadLiveLevels(DeviceStatus* status)
{
    CCmdPacket16 packet(m_device, kOpLiveLevels);
    if (!packet.Send()) return FALSE;
    const uint32_t valid = GetU16(packet.Reply() + kReplyDataOffset);
    uint8_t bytes[255] = {};
    uint32_t got = 0;
    DWORD read = 0;
    // One plain read instead of ReadBulk: the burst may be shorter than the buffer, and ReadBulk
    // would treat that as a failure.
    if (!ReadPort(m_device, kBulkPipe, bytes, sizeof bytes, &read, kTimeoutMs)) {
        VYN_TRACE(kTraceArea, "status: live levels on bulk pipe %d failed", kBulkPipe);
        return FALSE;
    }
    got = read;
    // The announced count must fit both the buffer and what arrived. With 30 bytes announced and
    // 27 received, the last sample would be made of zeros, so the poll fails.
    if (valid < 1 || valid > sizeof bytes || valid > got) {
        VYN_TRACE(kTraceArea, "status: live levels announce %u bytes, %u came", unsigned(valid), unsigned(got));
        return FALSE;
    }
    const LiveLevels levels = ParseLiveLevels(bytes, valid);
    status->Levels.Words[0] = levels.any;
    // PrevLevels takes the channels that were high in all samples of this same burst, not the
    // levels of an earlier poll.
    status->PrevLevels.Words[0] = levels.all;
    return TRUE;
}

// Fills the whole record on every call.
BOOL CQX4100DeviceOpt::GetDevStatus(DeviceStatus* status)
{
    gen1::CFamilyLock lock(m_mutex);
    *status = DeviceStatus{};
    status->CaptureState = kCaptureIdle;
    if (!m_ready && !Identify(status)) return FALSE;
    status->State = kDeviceReady;
    uint8_t bytes[2];
    if (!ReadRegister(kRegStatus, 2, bytes)) {
        // Forgetting readiness makes the next poll identify the analyzer again before it touches a
        // register.
        m_ready = false;
        return FALSE;
    }
    status->CaptureState = BYTE(CaptureStateFromFlags(bytes[0]));
    if (bytes[0] & kStatusBusy) m_ready = false;  // the next poll identifies the analyzer again
    status->Triggered = (bytes[0] & kStatusTriggered) ? 1 : 0;
    status->DriverByte8 = (bytes[0] & kStatusPassedToHost) ? 1 : 0;
    // Scales the byte's 0..255 to percent, rounding down: 128 gives 50 and 255 gives 100.
    status->Progress = BYTE(unsigned(bytes[1]) * 100 / 255);
    status->DriverByte4 = 0xFF;
    status->Reserved5 = 0xFF;  // the driver's word at offset 4 is 0xFFFF
    status->DriverByte9 = 0;
    if (!ReadLiveLevels(status)) {
        m_ready = false;
        return FALSE;
    }
    return TRUE;
}

// ---- Image, trigger, capture ---------------------------------------------------------------------

BOOL CQX4100DeviceOpt::Configure()
{
    // The mutex is held from the command to the last image byte, so no poll can slip a transfer in
    // between.
    gen1::CFamilyLock lock(m_mutex);
    const std::string path = m_imageFolder + "/" + m_model.image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        VYN_TRACE(kTraceArea, "image download: cannot open \"%s\"", path.c_str());
        return FALSE;
    }
    // The one extra byte exposes an oversized file: fread then returns more than kMaxImageBytes
    // and the image is refused.
    std::vector<uint8_t> image(kMaxImageBytes + 1);
    const size_t size = std::fread(image.data(), 1, image.size(), file);
    std::fclose(file);
    if (size == 0 || size > kMaxImageBytes) {
        VYN_TRACE(kTraceArea, "image download: \"%s\" is empty or larger than %u bytes", path.c_str(),
                  unsigned(kMaxImageBytes));
        return FALSE;
    }
    // Checked before the first command, so a refused image leaves the analyzer as it was.
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::Image, image.data(), size, kTraceArea, path.c_str()))
        return FALSE;
    CCmdPacket16 packet(m_device, kOpImageDownload);
    uint8_t length[4];
    PutU32(length, uint32_t(size));
    if (!packet.SetPayload(length, 4) || !packet.Send() || !packet.Echoed()) return FALSE;
    // Advances by what was really written, so a partly accepted chunk continues at the right byte.
    // The new configuration is not confirmed here; Identify reads that flag.
    for (size_t sent = 0; sent < size;) {
        const DWORD chunk = DWORD(std::min<size_t>(kChunk, size - sent));
        DWORD written = 0;
        if (!WritePort(m_device, kBulkPipe, image.data() + sent, chunk, &written, kTimeoutMs) || written == 0) {
            VYN_TRACE(kTraceArea, "image download: bulk pipe %d failed at byte %zu of %zu", kBulkPipe, sent, size);
            return FALSE;
        }
        sent += written;
    }
    return TRUE;
}

BOOL CQX4100DeviceOpt::WriteTrigger(const std::vector<uint8_t>& packed, int count)
{
    if (count < 1 || count > kMaxTriggerRecords || packed.size() != size_t(count) * kHardwareRecordSize) {
        VYN_TRACE(kTraceArea, "trigger: %d records, 1..%d allowed", count, kMaxTriggerRecords);
        return FALSE;
    }
    gen1::CFamilyLock lock(m_mutex);
    CCmdPacket16 packet(m_device, kOpTriggerWrite);
    const std::vector<uint8_t> payload = RegisterPayload(kTriggerRamAddress, uint16_t(packed.size()));
    DWORD written = 0;
    // The packet announces address and size, then the records follow on the bulk pipe, so the
    // order of these tests is the order on the wire. A partial write is not resumed but reported
    // as a failure.
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send() ||
        !WritePort(m_device, kBulkPipe, const_cast<uint8_t*>(packed.data()), DWORD(packed.size()), &written,
                   kTimeoutMs) ||
        written != packed.size()) {
        VYN_TRACE(kTraceArea, "trigger: %zu bytes of records not written (%lu on bulk pipe %d)", packed.size(),
                  (unsigned long)written, kBulkPipe);
        return FALSE;
    }
    return TRUE;
}

BOOL CQX4100DeviceOpt::StartCapture()
{
    gen1::CFamilyLock lock(m_mutex);
    // Settings() returns a copy, so a change made by another thread during the set-up cannot mix
    // two sets of values.
    const std::vector<uint8_t> setup = CaptureSetupBytes(Settings());
    if (!WriteRegister(kRegCaptureSetup, setup.data(), uint16_t(setup.size()))) return FALSE;
    CCmdPacket16 arm(m_device, kOpCaptureArm);
    if (!arm.SetPayload(kArmPayload, sizeof kArmPayload) || !arm.Send() || !arm.Echoed()) return FALSE;
    // The three writes must go out in this order, and the first failure stops the rest, leaving
    // the register at the last value that reached it.
    return WriteByte(kRegRunControl, 1) && WriteByte(kRegRunControl, 0) && WriteByte(kRegRunControl, kRunStart);
}

BOOL CQX4100DeviceOpt::StopCapture()
{
    gen1::CFamilyLock lock(m_mutex);
    return WriteByte(kRegRunControl, 0);
}

// Every announced byte must arrive: a read-back that stops early, even before its first byte,
// is a failure (a zero-filled buffer is never decoded as a capture).
BOOL CQX4100DeviceOpt::ReadSamples(ReadBackResult& result)
{
    gen1::CFamilyLock lock(m_mutex);
    result.bytesRead = 0;
    CCmdPacket16 packet(m_device, kOpSampleRead);
    if (!packet.SetPayload(kSampleReadPayload, sizeof kSampleReadPayload) || !packet.Send()) return FALSE;
    const uint32_t count = GetU32(packet.Reply() + kReplyDataOffset);
    // The caller sizes the buffer beforehand. A larger announcement is refused, not cut, because a
    // shortened read would no longer match the pointers.
    if (count == 0 || count > result.buffer.size()) {
        VYN_TRACE(kTraceArea, "sample read: the analyzer announces %u bytes, the buffer holds %zu", unsigned(count),
                  result.buffer.size());
        return FALSE;
    }
    if (!ReadBulk(result.buffer.data(), count, &result.bytesRead)) return FALSE;
    uint8_t flags = 0;
    uint8_t pointers[12];
    // Read back, the run-control register supplies the trigger flags. Together with the pointers
    // they let GeometryFor find the oldest sample in the circular memory.
    if (!ReadRegister(kRegRunControl, 1, &flags) || !ReadRegister(kRegPointers, 12, pointers)) return FALSE;
    result.triggered = (flags & kTrigFlagTriggered) != 0;
    result.wrapped = (flags & kTrigFlagWrapped) != 0;
    result.pointers = ParsePointers(pointers);
    return TRUE;
}

}  // namespace qx4100
