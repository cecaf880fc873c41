/*
 * Turns register, image, trigger and sample operations into fixed-size packets on the command
 * pipe, with larger data on the bulk pipes. CCmdPacket builds a packet, sends it and collects the
 * reply its opcode calls for; CBulkPipe wraps the raw transfers; CRegisterAccess combines them. A
 * packet is used in a fixed order: Init, SetPayload, Send, then the reply. Operations stop at the
 * first failed step and return FALSE without undoing what the device has already received.
 */
#include "CommandLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "PortLib.h"
#include "StandInGuard.h"
#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/Trace.h"

namespace gen1 {

// ---- CCmdPacket --------------------------------------------------------------------------------

void CCmdPacket::Init(int deviceIndex, int opcode)
{
    m_device = deviceIndex;
    // Cleared here and not in SetOpcode, so changing the opcode alone keeps the last reply.
    std::memset(m_reply, 0, sizeof m_reply);
    SetOpcode(opcode);
}

void CCmdPacket::SetOpcode(int opcode)
{
    // Wipes any earlier payload, so SetPayload has to come after the opcode is chosen.
    m_packet = {};
    m_opcode = opcode;
    m_flags = OpcodeFlags(opcode);
    // the low byte of the opcode is the complement of its high byte
    m_packet.bytes[0] = uint8_t(opcode);
    // Low byte first: opcode FE01 goes out as 01 FE.
    m_packet.bytes[1] = uint8_t(opcode >> 8);
}

BOOL CCmdPacket::SetPayload(const void* bytes, int length)
{
    // Needs an opcode that is flagged both as sendable and as carrying a payload. Flags come from
    // OpcodeFlags, so SetOpcode must have run.
    if (!(m_flags & kFlagSend) || !(m_flags & kFlagPayload) || length < 0 || length > kPacketSize || !bytes) {
        VYN_TRACE(m_traceArea, "command %04X: payload of %d bytes refused (flags %d)", unsigned(m_opcode), length,
                  m_flags);
        return FALSE;
    }
    // The payload starts after the two opcode bytes. At most kPayloadSize bytes are copied, even
    // though the check above admits lengths up to kPacketSize.
    std::memcpy(m_packet.bytes + 2, bytes, size_t(std::min(length, kPayloadSize)));
    return TRUE;
}

BOOL CCmdPacket::Send()
{
    if (!(m_flags & kFlagSend)) {
        VYN_TRACE(m_traceArea, "command %04X: not an opcode of this family, not sent", unsigned(m_opcode));
        return FALSE;
    }
    // A negative device index means no device: the send counts as done, nothing is transferred and
    // the reply stays as it was.
    if (m_device < 0) return TRUE;
    DWORD written = 0;
    // The whole packet is sent whatever the payload's length, with zeros in the unused part; a
    // short write counts as a failure.
    if (!WritePort(m_device, kCommandPipe, m_packet.bytes, kPacketSize, &written, kTimeoutMs) ||
        written != DWORD(kPacketSize)) {
        VYN_TRACE(m_traceArea, "command %04X: write on command pipe %d failed (%lu of %d bytes sent)",
                  unsigned(m_opcode), kCommandPipe, (unsigned long)written, kPacketSize);
        return FALSE;
    }
    // Reading only for opcodes that answer avoids waiting out the timeout on the others.
    if (!(m_flags & kFlagReply)) return TRUE;
    DWORD read = 0;
    if (!ReadPort(m_device, kCommandPipe, m_reply, kReplySize, &read, kTimeoutMs) || read != DWORD(kReplySize)) {
        VYN_TRACE(m_traceArea, "command %04X: reply on command pipe %d failed (%lu of %d bytes came back)",
                  unsigned(m_opcode), kCommandPipe, (unsigned long)read, kReplySize);
        return FALSE;
    }
    return TRUE;
}

// The buffer must hold kReplySize bytes; length may be null. This checks the opcode's flags, not
// whether Send succeeded.
BOOL CCmdPacket::GetReply(void* buffer, int* length) const
{
    if ((m_flags & (kFlagSend | kFlagReply)) != (kFlagSend | kFlagReply) || !buffer) return FALSE;
    std::memcpy(buffer, m_reply, kReplySize);
    if (length) *length = kReplySize;
    return TRUE;
}

// ---- CBulkPipe ---------------------------------------------------------------------------------

BOOL CBulkPipe::ReadCmd(void* buffer, DWORD length, DWORD* transferred)
{
    // Shares the pipe with command replies, so it is for replies that Send does not collect, as in
    // DownloadImage.
    return ReadPort(m_device, kCommandPipe, buffer, length, transferred, kTimeoutMs);
}

BOOL CBulkPipe::WriteBulk(const void* buffer, DWORD length, DWORD* transferred)
{
    return WritePort(m_device, kBulkOutPipe, const_cast<void*>(buffer), length, transferred, kTimeoutMs);
}

BOOL CBulkPipe::ReadBulk(void* buffer, DWORD length, DWORD* transferred)
{
    return ReadPort(m_device, kBulkInPipe, buffer, length, transferred, kTimeoutMs);
}

// ---- CRegisterAccess ---------------------------------------------------------------------------

BOOL CRegisterAccess::ReadRegister(uint32_t address, uint32_t length, uint8_t* out, uint8_t access)
{
    // The data shares the reply with a header of kReplyDataOffset bytes, which bounds one read. On
    // failure out is left unwritten.
    if (length > uint32_t(kReplySize - kReplyDataOffset)) return FALSE;
    CCmdPacket packet(m_traceArea);
    packet.Init(m_device, kOpRegisterRead);
    const std::vector<uint8_t> payload = RegisterPayload(access, address, length);
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) {
        VYN_TRACE(m_traceArea, "register %04X: read of %u bytes failed", unsigned(address), unsigned(length));
        return FALSE;
    }
    std::memcpy(out, packet.Reply() + kReplyDataOffset, length);
    return TRUE;
}

BOOL CRegisterAccess::WriteRegister(uint32_t address, const uint8_t* data, uint32_t length)
{
    // Register data travels inside the command packet itself, hence the limit; trigger records go
    // over the bulk pipe instead.
    if (length > uint32_t(kMaxRegisterData)) return FALSE;
    CCmdPacket packet(m_traceArea);
    packet.Init(m_device, kOpRegisterWrite);
    const std::vector<uint8_t> payload = RegisterPayload(kAccessRegister, address, length, data, length);
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) {
        VYN_TRACE(m_traceArea, "register %04X: write of %u bytes failed", unsigned(address), unsigned(length));
        return FALSE;
    }
    return TRUE;
}

BOOL CRegisterAccess::WriteWord(uint32_t address, uint32_t value)
{
    uint8_t bytes[4];
    PutU32(bytes, value);
    return WriteRegister(address, bytes, 4);
}

BOOL CRegisterAccess::ReadClock(ClockReading* clock)
{
    uint8_t bytes[kClockReadBytes];
    if (!ReadRegister(kRegClock, kClockReadBytes, bytes)) return FALSE;
    *clock = DecodeClock(bytes);
    return TRUE;
}

// The register value as a share of last + 1: a value of 512 with last 1023 gives 512 * 100 / 1024
// = 50. The 64-bit arithmetic keeps the product from overflowing and last + 1 from wrapping to
// zero.
BOOL CRegisterAccess::ReadFill(uint32_t last, uint32_t* percent)
{
    uint8_t bytes[4];
    if (!ReadRegister(kRegFill, 4, bytes)) return FALSE;
    *percent = uint32_t(uint64_t(GetU32(bytes)) * 100 / (uint64_t(last) + 1));
    return TRUE;
}

BOOL CRegisterAccess::SetDac(int dacA, int dacB)
{
    uint8_t bytes[4];
    // Both values go out in one write, A in the lower half: 0x0123 and 0x0456 become 23 01 56 04.
    PutU16(bytes, uint32_t(dacA));
    PutU16(bytes + 2, uint32_t(dacB));
    return WriteRegister(kRegThresholds, bytes, 4);
}

BOOL CRegisterAccess::Identify(uint8_t reply[kReplySize])
{
    CCmdPacket packet(m_traceArea);
    packet.Init(m_device, kOpIdentify);
    return packet.Send() && packet.GetReply(reply, nullptr);
}

BOOL CRegisterAccess::RunSequence(uint8_t control)
{
    // Writes 1, 0 and then the requested value to the same register. A failed write ends the
    // sequence, leaving the later values unsent.
    return WriteByte(kRegControl, 1) && WriteByte(kRegControl, 0) && WriteByte(kRegControl, control);
}

BOOL CRegisterAccess::GetCaptureInfo(CaptureInfo* info, uint32_t lastAddressClamp, bool doubleRate)
{
    uint8_t flags = 0;
    uint8_t pointers[kPointerBytes];
    uint8_t compression[kCompressionBytes];
    if (!ReadTriggerFlags(&flags) || !ReadRegister(kRegDepth, kPointerBytes, pointers)) {
        VYN_TRACE(m_traceArea, "capture information: trigger flags or capture pointers unread");
        return FALSE;
    }
    *info = ParseCapturePointers(pointers, lastAddressClamp, doubleRate);
    // ParseCapturePointers replaces the whole structure, so the flags can only be filled in after
    // it.
    info->wrapped = (flags & kTrigFlagWrapped) != 0;
    info->triggered = (flags & kTrigFlagTriggered) != 0;
    // The fill percentage needs info->last from the pointers. A failure here returns with info
    // partly filled, so its contents count only on TRUE.
    if (!ReadFill(info->last, &info->fillPercent) || !ReadCompression(compression)) return FALSE;
    info->compressed = (compression[4] & kCompressionOn) != 0;
    return TRUE;
}

BOOL CRegisterAccess::DownloadImage(const std::string& path, int replies)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        VYN_TRACE(m_traceArea, "image download: cannot open \"%s\"", path.c_str());
        return FALSE;
    }
    // One byte more than the limit, so an oversized file shows up as size > kMaxImageBytes without
    // asking for its length.
    std::vector<uint8_t> image(kMaxImageBytes + 1);
    const size_t size = std::fread(image.data(), 1, image.size(), file);
    std::fclose(file);
    if (size == 0 || size > kMaxImageBytes) {  // empty, or larger than the device's configuration memory
        VYN_TRACE(m_traceArea, "image download: \"%s\" is empty or larger than %u bytes", path.c_str(),
                  unsigned(kMaxImageBytes));
        return FALSE;
    }
    // Comes before the first command, so a refused image never reaches the device.
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::Image, image.data(), size, m_traceArea, path.c_str()))
        return FALSE;
    CCmdPacket packet(m_traceArea);
    packet.Init(m_device, kOpImageDownload);
    uint8_t length[4];
    // The device is told the length before the first image byte follows on the bulk pipe.
    PutU32(length, uint32_t(size));
    if (!packet.SetPayload(length, 4) || !packet.Send()) return FALSE;
    CBulkPipe pipe(m_device);
    for (size_t sent = 0; sent < size;) {
        const DWORD chunk = DWORD(std::min<size_t>(kImageChunk, size - sent));
        DWORD written = 0;
        // A partial write is accepted and the loop continues from there; a write of zero bytes
        // counts as a failure, or the loop would never end.
        if (!pipe.WriteBulk(image.data() + sent, chunk, &written) || written == 0) {
            VYN_TRACE(m_traceArea, "image download: write on bulk pipe %d failed at byte %zu of %zu", kBulkOutPipe,
                      sent, size);
            return FALSE;
        }
        sent += written;
    }
    uint8_t reply[kReplySize];
    DWORD read = 0;
    // Each reply overwrites the one before, so only the last is compared with the opcode below.
    for (int i = 0; i < replies; ++i) {
        if (!pipe.ReadCmd(reply, kReplySize, &read) || read != DWORD(kReplySize)) {
            VYN_TRACE(m_traceArea, "image download: reply %d on command pipe %d failed (%lu bytes)", i + 1,
                      kCommandPipe, (unsigned long)read);
            return FALSE;
        }
    }
    if (GetU16(reply) != uint32_t(kOpImageDownload)) {
        VYN_TRACE(m_traceArea, "image download: the closing reply begins with %04X, not FE01", unsigned(GetU16(reply)));
        return FALSE;
    }
    return TRUE;
}

BOOL CRegisterAccess::WriteTriggerBlocks(const std::vector<uint8_t>& packed, int count)
{
    // The packed records must match count exactly, which keeps the block offsets below inside the
    // vector.
    if (count < 1 || count > kMaxTriggerRecords || packed.size() != size_t(count) * kHardwareRecordSize) {
        VYN_TRACE(m_traceArea, "trigger load: %d records, 1..%d allowed", count, kMaxTriggerRecords);
        return FALSE;
    }
    CBulkPipe pipe(m_device);
    // Rounds up. If a block held 8 records, 20 records would give (20 + 7) / 8 = 3 blocks of 8, 8
    // and 4.
    const int blocks = (count + kRecordsPerBlock - 1) / kRecordsPerBlock;
    for (int b = 0; b < blocks; ++b) {
        const int records = std::min(kRecordsPerBlock, count - b * kRecordsPerBlock);
        const uint32_t bytes = uint32_t(records * kHardwareRecordSize);
        // Every block is written to the same kTriggerRamAddress, so this register has to select
        // the block before the command goes out.
        if (!WriteByte(kRegTriggerBlock, uint8_t(b))) return FALSE;
        CCmdPacket packet(m_traceArea);
        packet.Init(m_device, kOpTriggerBlockWrite);
        const std::vector<uint8_t> payload = RegisterPayload(kAccessRegister, kTriggerRamAddress, bytes);
        DWORD written = 0;
        // The command announces the byte count and the data follows on the bulk pipe; if the
        // command fails, no data is sent.
        if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send() ||
            !pipe.WriteBulk(packed.data() + size_t(b) * kRecordsPerBlock * kHardwareRecordSize, bytes, &written) ||
            written != bytes) {
            VYN_TRACE(m_traceArea, "trigger load: block %d of %u bytes failed (%lu written on bulk pipe %d)", b,
                      unsigned(bytes), (unsigned long)written, kBulkOutPipe);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CRegisterAccess::ReadWindowBytes(const ReadWindow& window, ReadBackRecord& record)
{
    // Cleared first, so an early return does not leave the count of a previous read.
    record.bytesRead = 0;
    if (window.byteCount > record.buffer.size()) {
        VYN_TRACE(m_traceArea, "sample read: window of %llu bytes exceeds the %zu-byte buffer",
                  (unsigned long long)window.byteCount, record.buffer.size());
        return FALSE;
    }
    // The start address goes out before the read command, whose own address field is 0.
    if (!WriteReadStart(window.startWord)) return FALSE;
    CCmdPacket packet(m_traceArea);
    packet.Init(m_device, kOpSampleRead);
    std::vector<uint8_t> payload = RegisterPayload(kAccessRegister, 0, uint32_t(window.byteCount));
    payload.insert(payload.end(), std::begin(kSampleReadTail), std::end(kSampleReadTail));
    if (!packet.SetPayload(payload.data(), int(payload.size())) || !packet.Send()) return FALSE;
    // The command's reply carries the number of bytes to fetch. That number, not the window's,
    // drives the read, so it is checked against the buffer separately.
    const uint32_t announced = GetU32(packet.Reply() + kReplyDataOffset);
    if (announced > record.buffer.size()) {
        VYN_TRACE(m_traceArea, "sample read: the analyzer announces %u bytes, the buffer holds %zu",
                  unsigned(announced), record.buffer.size());
        return FALSE;
    }
    return ReadSampleBytes(record, announced);
}

// Reads exactly byteCount bytes in chunks; anything less is a failed read-back (a buffer that
// is partly or wholly zero-filled is never handed to the decoders as a capture).
BOOL CRegisterAccess::ReadSampleBytes(ReadBackRecord& record, uint32_t byteCount)
{
    CBulkPipe pipe(m_device);
    size_t got = 0;
    while (got < byteCount) {
        const DWORD chunk = DWORD(std::min<size_t>(kReadChunk, byteCount - got));
        DWORD read = 0;
        // A short read just moves the position on; zero bytes end the attempt, since the loop
        // would otherwise spin.
        if (!pipe.ReadBulk(record.buffer.data() + got, chunk, &read) || read == 0) {
            VYN_TRACE(m_traceArea, "sample read: bulk pipe %d stopped after %zu of %u bytes", kBulkInPipe, got,
                      unsigned(byteCount));
            // Records how far the read came, although the capture as a whole is refused.
            record.bytesRead = got;
            return FALSE;
        }
        got += read;
    }
    record.bytesRead = got;
    if (byteCount == 0) VYN_TRACE(m_traceArea, "sample read: the analyzer announces no bytes");
    // A capture of no bytes skips the loop and is reported as a failure.
    return byteCount > 0;
}

}  // namespace gen1
