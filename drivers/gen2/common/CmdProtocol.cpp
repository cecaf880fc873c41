/*
 * Carries out device commands as packet exchanges over a transport the caller supplies. An
 * operation builds a 64-byte packet, sends it on the command pipe and checks that the reply echoes
 * the command code. Register data travels inside the packet and reply, while blocks and images
 * follow in a data phase, and writes end with a final reply. The steps of one operation share the
 * command pipe and must not be mixed with those of another, which is why callers hold a lock.
 */
#include "CmdProtocol.h"

#include <algorithm>
#include <array>

#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace gen2 {

int PipeFileNumber(int pipe, bool write) { return write ? 2 * pipe - 1 : 2 * pipe - 2; }

CmdPacket64 BuildPacket(uint16_t command, uint16_t bank, uint32_t address, uint32_t length, const void* data)
{
    CmdPacket64 packet{};
    packet.command = command;
    packet.bank = bank;
    packet.address = address;
    packet.length = length;
    // Only the copy is capped at 48 bytes; the length field keeps the full figure, because for
    // block commands it announces the data phase and no inline data is given.
    if (data) std::memcpy(packet.data, data, std::min<size_t>(length, kInlineDataSize));
    return packet;
}

CmdPacket64 BuildCrcPacket(uint32_t imageLength, uint32_t imageCrc)
{
    CmdPacket64 packet = BuildPacket(CMD_DOWNLOAD_CRC, 0, 0, 0);
    PutDword(packet.data, imageLength);
    PutDword(packet.data + 4, imageCrc);
    return packet;
}

bool EchoMatches(const uint8_t* packet, const uint8_t* reply) { return packet[0] == reply[0] && packet[1] == reply[1]; }

uint16_t ReplyWord(const uint8_t* reply, size_t offset)
{
    uint16_t v;
    // memcpy allows an odd offset. The bytes are taken in host order, so AA 55 reads as 0x55AA on
    // a little-endian machine.
    std::memcpy(&v, reply + offset, 2);
    return v;
}

uint32_t ReplyDword(const uint8_t* reply, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, reply + offset, 4);
    return v;
}

namespace {
std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shifts divide one byte by the reflected polynomial. Entry 128 shifts down to 1 in
        // seven rounds, and the eighth makes it 0xEDB88320.
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
}  // namespace

uint32_t Crc32(const void* data, size_t length)
{
    static const std::array<uint32_t, 256> table = MakeCrcTable();
    if (length == 0xFFFFFFFFu) return 0;
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

CCommandChannel::CCommandChannel(IPipeIo& io, CommandPolicy policy, const char* traceArea)
    : m_io(io),
      m_policy(policy),
      m_area(traceArea)
{}

// The count is zeroed first, so a transport that fails without setting it leaves 0 for the checks
// and traces.
int CCommandChannel::Exchange(bool write, int pipe, void* buffer, DWORD length, DWORD* count)
{
    *count = 0;
    return m_io.Transfer(write, pipe, buffer, length, count);
}

int CCommandChannel::SendCommand(const CmdPacket64& packet, uint8_t* reply)
{
    if (!ExchangePacket(packet, reply)) return 0;
    if (!EchoMatches(reinterpret_cast<const uint8_t*>(&packet), reply)) {
        VYN_TRACE(m_area, "command 0x%04X: reply begins %02X %02X, not the command's echo", packet.command, reply[0],
                  reply[1]);
        return 0;
    }
    return 1;
}

int CCommandChannel::ExchangePacket(const CmdPacket64& packet, uint8_t* reply)
{
    uint8_t out[kPacketSize];
    // The transport takes a non-const buffer for both directions, so it gets a copy and the
    // caller's packet stays usable for a second send.
    std::memcpy(out, &packet, kPacketSize);
    DWORD count = 0;
    if (!Exchange(true, kCommandPipe, out, kPacketSize, &count) ||
        (m_policy.checkPacketCounts && count > kPacketSize)) {
        VYN_TRACE(m_area, "command 0x%04X: the packet was not written (%u bytes moved)", packet.command, count);
        return 0;
    }
    // Cleared so that a short reply leaves zeros after its last byte, not remains of an earlier
    // one. A short count is not an error here.
    std::memset(reply, 0, kPacketSize);
    if (!Exchange(false, kCommandPipe, reply, kPacketSize, &count) ||
        (m_policy.checkPacketCounts && count > kPacketSize)) {
        VYN_TRACE(m_area, "command 0x%04X: no reply on the command pipe", packet.command);
        return 0;
    }
    return 1;
}

int CCommandChannel::WriteRegisters(uint32_t address, uint32_t length, const void* data, uint16_t bank)
{
    // Checked before the packet is built, because BuildPacket would cut the data to 48 bytes while
    // the header still announced more.
    if (length > kInlineDataSize) {
        VYN_TRACE(m_area, "register write of %u bytes at 0x%08X refused: at most 48", length, address);
        return 0;
    }
    uint8_t reply[kPacketSize];
    return SendCommand(BuildPacket(CMD_WRITE_REGS, bank, address, length, data), reply);
}

int CCommandChannel::ReadRegisters(uint32_t address, uint32_t length, void* data, uint16_t bank)
{
    if (length > kInlineDataSize) {
        VYN_TRACE(m_area, "register read of %u bytes at 0x%08X refused: at most 48", length, address);
        return 0;
    }
    uint8_t reply[kPacketSize];
    if (!SendCommand(BuildPacket(CMD_READ_REGS, bank, address, length), reply)) return 0;
    // Register data follows the first four bytes of the reply; 4 + 48 still fits in 64. The
    // caller's buffer is untouched on failure.
    std::memcpy(data, reply + 4, length);
    return 1;
}

int CCommandChannel::WriteDataPhase(const uint8_t* data, uint32_t length)
{
    uint32_t done = 0;
    // A short transfer is continued from the byte it reached. If full pieces move, 150000 bytes go
    // as 65536, 65536 and 18928. A length of 0 succeeds without a transfer.
    while (done < length) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(length - done, kPieceSize));
        DWORD count = 0;
        if (!Exchange(true, kBulkPipe, const_cast<uint8_t*>(data + done), piece, &count)) {
            VYN_TRACE(m_area, "bulk write failed at byte %u of %u", done, length);
            return 0;
        }
        if (count == 0 || count > piece) {
            VYN_TRACE(m_area, "bulk write at byte %u of %u reported %u bytes moved", done, length, count);
            return 0;
        }
        done += count;
    }
    return 1;
}

int CCommandChannel::ReadDataPhase(int pipe, uint8_t* data, uint32_t length)
{
    uint32_t done = 0;
    while (done < length) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(length - done, kPieceSize));
        DWORD count = 0;
        if (!Exchange(false, pipe, data + done, piece, &count)) {
            VYN_TRACE(m_area, "read on pipe %d failed at byte %u of %u", pipe, done, length);
            return 0;
        }
        // A count above the piece would carry done past the data asked for, and the unsigned
        // length - done could then wrap.
        if (count == 0 || count > piece) {
            VYN_TRACE(m_area, "read on pipe %d at byte %u of %u reported %u bytes", pipe, done, length, count);
            return 0;
        }
        done += count;
    }
    return 1;
}

int CCommandChannel::ReadFinalReply(const char* what)
{
    uint8_t reply[kPacketSize] = {};
    DWORD count = 0;
    // The result is not tested: a read that delivers nothing leaves the zeroed buffer, which fails
    // the comparison below.
    Exchange(false, kCommandPipe, reply, kPacketSize, &count);
    if (ReplyWord(reply, 0) != kFinalReplyOk) {
        VYN_TRACE(m_area, "%s: final reply begins %02X %02X, not AA 55", what, reply[0], reply[1]);
        return 0;
    }
    return 1;
}

int CCommandChannel::WriteBlock(uint32_t address, uint32_t length, const void* data, uint16_t bank)
{
    if (length > kMaxBlockSize) {
        VYN_TRACE(m_area, "block write of %u bytes refused: at most 1 MiB", length);
        return 0;
    }
    uint8_t reply[kPacketSize];
    if (!SendCommand(BuildPacket(CMD_WRITE_BLOCK, bank, address, length), reply)) return 0;
    // The data may follow only after the echo, and the final reply is read only after the last
    // byte has gone out. ReadBlock has no such closing reply.
    if (!WriteDataPhase(static_cast<const uint8_t*>(data), length)) return 0;
    return ReadFinalReply("block write");
}

int CCommandChannel::ReadBlock(uint32_t address, uint32_t length, void* data, uint16_t bank)
{
    if (length > kMaxBlockSize) {
        VYN_TRACE(m_area, "block read of %u bytes refused: at most 1 MiB", length);
        return 0;
    }
    uint8_t reply[kPacketSize];
    if (!SendCommand(BuildPacket(CMD_READ_BLOCK, bank, address, length), reply)) return 0;
    return ReadDataPhase(kBulkPipe, static_cast<uint8_t*>(data), length);
}

int CCommandChannel::DownloadImage(const void* image, uint32_t length)
{
    uint8_t reply[kPacketSize];
    // With the policy flag set, the data phase follows any failure of SendCommand, not just a
    // wrong echo.
    if (!SendCommand(BuildPacket(CMD_DOWNLOAD_IMAGE, 0, 0, length), reply) && !m_policy.imageDespiteEchoFailure)
        return 0;
    if (!WriteDataPhase(static_cast<const uint8_t*>(image), length)) return 0;
    return ReadFinalReply("image download");
}

int CCommandChannel::DownloadWithCrc(const void* image, uint32_t length)
{
    const CmdPacket64 packet = BuildCrcPacket(length, Crc32(image, length));
    uint8_t status[kPacketSize] = {};
    uint8_t reply[kPacketSize];
    // The result is not tested here: if the request cannot be written, status stays zero, matches
    // no marker and is refused below.
    ReadStatus(status);
    bool loaderReady = false;
    if (ReplyWord(status, StatusReply::kLoaderMarkerB) == kLoaderNormal ||
        ReplyWord(status, StatusReply::kLoaderMarkerA) == kLoaderNormal) {
        // The first packet switches the device into its loader; it says so in the status.
        if (SendCommand(packet, reply)) {
            // The first read comes without a wait, so 21 reads sleep 20 times, about 10 seconds in
            // all before giving up.
            for (int read = 0; read < kLoaderStatusReads && !loaderReady; ++read) {
                if (read > 0) Sleep(kLoaderPollMs);
                loaderReady = ReadStatus(status) && ReplyWord(status, StatusReply::kLoaderMarkerB) == kLoaderReady;
            }
            if (!loaderReady) {
                VYN_TRACE(m_area, "image with CRC: the loader never reported ready");
                return 0;
            }
        }
    }
    // Reached without loaderReady when no switch was needed or its packet failed. The last status
    // then decides: marker A at ready or marker B at normal goes on, anything else stops before
    // image data is sent.
    if (!loaderReady && ReplyWord(status, StatusReply::kLoaderMarkerA) != kLoaderReady &&
        ReplyWord(status, StatusReply::kLoaderMarkerB) != kLoaderNormal) {
        VYN_TRACE(m_area, "image with CRC: the device is in no state to take an image (%04X %04X)",
                  ReplyWord(status, StatusReply::kLoaderMarkerA), ReplyWord(status, StatusReply::kLoaderMarkerB));
        return 0;
    }
    // The same packet goes out again, now to the loader, which answers 55 AA instead of the echo.
    // SendCommand would reject that, hence the plain exchange.
    if (!ExchangePacket(packet, reply) || ReplyWord(reply, 0) != kCrcReadyReply) {
        VYN_TRACE(m_area, "image with CRC: the loader answered %02X %02X, not 55 AA", reply[0], reply[1]);
        return 0;
    }
    if (!WriteDataPhase(static_cast<const uint8_t*>(image), length)) return 0;
    return ReadFinalReply("image with CRC");
}

int CCommandChannel::ReadStatus(uint8_t* reply64)
{
    return SendCommand(BuildPacket(CMD_READ_STATUS, 0, 0, 0), reply64);
}

int CCommandChannel::ReadInfo(uint8_t* buffer, uint32_t length)
{
    if (length == 0 || length > kPacketSize) {
        VYN_TRACE(m_area, "information read of %u bytes refused: 1 to 64", length);
        return 0;
    }
    uint8_t reply[kPacketSize];
    if (!SendCommand(BuildPacket(CMD_INFO, 0, 0, length), reply)) return 0;
    // Copied from byte 0, so the caller's buffer begins with the echoed command code, unlike in
    // ReadRegisters.
    std::memcpy(buffer, reply, length);
    return 1;
}

int CCommandChannel::SendSampleRead(uint32_t address, uint32_t length, uint16_t bank)
{
    uint8_t reply[kPacketSize];
    return SendCommand(BuildPacket(CMD_READ_SAMPLES, bank, address, length), reply);
}

int CCommandChannel::ReadSamplePiece(void* buffer, uint32_t length, DWORD* received)
{
    // A short or empty read still counts as success, so the caller must advance by *received and
    // decide itself when to stop.
    if (!Exchange(false, kSamplePipe, buffer, length, received)) {
        VYN_TRACE(m_area, "sample pipe read of %u bytes failed", length);
        return 0;
    }
    return 1;
}

}  // namespace gen2
