#pragma once
// The command protocol of the second-generation analyzers: 64-byte command packets on the
// command pipe, a 64-byte reply for each, bulk data phases on the bulk pipe and captured samples
// on the sample pipe. Both drivers speak it; they differ only in how a pipe transfer is made
// (IPipeIo) and in two tolerances (CommandPolicy).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/core/Types.h"

namespace gen2 {

inline constexpr char kInterfaceGuid[] = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";

// Logical pipes; the pipe file of logical pipe p is PIPE(2p-1) for writing, PIPE(2p-2) for reading.
enum Pipe : int { kCommandPipe = 1, kBulkPipe = 2, kSamplePipe = 3 };
int PipeFileNumber(int pipe, bool write);

// A command code: the command number in the low byte, its complement in the high byte.
constexpr uint16_t CommandCode(uint8_t number) { return static_cast<uint16_t>(number | ((0xFF - number) << 8)); }

enum Command : uint16_t {
    CMD_INFO = CommandCode(0x00),
    CMD_DOWNLOAD_IMAGE = CommandCode(0x01),
    CMD_READ_STATUS = CommandCode(0x02),
    CMD_WRITE_REGS = CommandCode(0x03),
    CMD_READ_REGS = CommandCode(0x04),
    CMD_WRITE_BLOCK = CommandCode(0x05),
    CMD_READ_BLOCK = CommandCode(0x06),
    CMD_READ_SAMPLES = CommandCode(0x08),
    CMD_DOWNLOAD_CRC = CommandCode(0x0A),
};
static_assert(CMD_READ_STATUS == 0xFD02 && CMD_DOWNLOAD_CRC == 0xF50A && CMD_READ_SAMPLES == 0xF708);

inline constexpr size_t kPacketSize = 64;
inline constexpr size_t kInlineDataSize = 48;       // register transfers
inline constexpr size_t kPieceSize = 65536;         // data phases go in pieces of at most this
inline constexpr size_t kMaxBlockSize = 1048576;    // largest block transfer
inline constexpr uint16_t kFinalReplyOk = 0x55AA;   // bytes AA 55
inline constexpr uint16_t kCrcReadyReply = 0xAA55;  // bytes 55 AA

#pragma pack(push, 1)
struct CmdPacket64 {
    uint16_t command;
    uint16_t bank;  // 0 register space; 1 trigger memories and the sample-memory block
    uint32_t address;
    uint32_t length;  // bytes of the data phase, or of the inline data
    uint32_t extra;   // always 0 from these drivers
    uint8_t data[kInlineDataSize];
};
#pragma pack(pop)
static_assert(sizeof(CmdPacket64) == 64);
static_assert(offsetof(CmdPacket64, bank) == 2 && offsetof(CmdPacket64, address) == 4);
static_assert(offsetof(CmdPacket64, length) == 8 && offsetof(CmdPacket64, extra) == 12);
static_assert(offsetof(CmdPacket64, data) == 16);

// Builds a zeroed packet with the header and, when given, `length` bytes of inline data (at most 48).
CmdPacket64 BuildPacket(uint16_t command, uint16_t bank, uint32_t address, uint32_t length, const void* data = nullptr);
// CMD_DOWNLOAD_CRC carries the image length at 16 and its CRC-32 at 20.
CmdPacket64 BuildCrcPacket(uint32_t imageLength, uint32_t imageCrc);

// The reply's first two bytes equal the packet's first two bytes, in the order sent.
bool EchoMatches(const uint8_t* packet, const uint8_t* reply);
uint16_t ReplyWord(const uint8_t* reply, size_t offset);
uint32_t ReplyDword(const uint8_t* reply, size_t offset);
inline void PutDword(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Fields of the 64-byte reply to CMD_READ_STATUS that the drivers read.
namespace StatusReply {
inline constexpr size_t kVersion = 4;
inline constexpr size_t kBoardId = 8;
inline constexpr size_t kUsbVersion = 12;
inline constexpr size_t kFpgaVersion = 16;
inline constexpr size_t kSerial = 20;
inline constexpr size_t kFirmware = 28;
inline constexpr size_t kLoaderMarkerA = 30;
inline constexpr size_t kLoaderMarkerB = 32;
inline constexpr uint32_t kBoardQXK8322A = 0x1209;
inline constexpr uint32_t kBoardQX8351 = 0x1201;
inline constexpr uint32_t kFpgaUnconfigured = 0xFFFFFFFF;
}  // namespace StatusReply

// The loader markers of the status reply: normal mode, and ready to take an image with its CRC.
inline constexpr uint16_t kLoaderNormal = 0x1234;
inline constexpr uint16_t kLoaderReady = 0x5678;
inline constexpr int kLoaderStatusReads = 21;
inline constexpr DWORD kLoaderPollMs = 500;

// CRC-32 of IEEE 802.3 (reflected, initial all ones, final complement).
uint32_t Crc32(const void* data, size_t length);

// One pipe transfer as a transport makes it. Nonzero for success; *count receives the bytes moved.
class IPipeIo {
public:
    virtual ~IPipeIo() = default;
    virtual int Transfer(bool write, int pipe, void* buffer, DWORD length, DWORD* count) = 0;
};

// Where the two drivers' command layers differ.
struct CommandPolicy {
    bool checkPacketCounts = true;         // a packet transfer must move at most 64 bytes
    bool imageDespiteEchoFailure = false;  // an image download goes on after a failed echo
};

// The nine commands over an IPipeIo. Every operation returns nonzero for success and traces why
// it failed. Callers hold their driver's command lock around each call.
class CCommandChannel {
public:
    CCommandChannel(IPipeIo& io, CommandPolicy policy, const char* traceArea);

    // One packet exchange; on success `reply` (64 bytes) holds the device's answer.
    int SendCommand(const CmdPacket64& packet, uint8_t* reply);
    int WriteRegisters(uint32_t address, uint32_t length, const void* data, uint16_t bank = 0);
    int ReadRegisters(uint32_t address, uint32_t length, void* data, uint16_t bank = 0);
    int WriteBlock(uint32_t address, uint32_t length, const void* data, uint16_t bank = 0);
    int ReadBlock(uint32_t address, uint32_t length, void* data, uint16_t bank = 0);
    int DownloadImage(const void* image, uint32_t length);
    // The image through the device's loader with its CRC-32 (QXK8322A): a device in normal mode
    // is first switched into the loader, whose status is read every 500 ms until it is ready.
    int DownloadWithCrc(const void* image, uint32_t length);
    int ReadStatus(uint8_t* reply64);
    int ReadInfo(uint8_t* buffer, uint32_t length);
    // Sends CMD_READ_SAMPLES; the caller then reads the pieces with ReadSamplePiece.
    int SendSampleRead(uint32_t address, uint32_t length, uint16_t bank = 0);
    // One read of up to `length` bytes from the sample pipe.
    int ReadSamplePiece(void* buffer, uint32_t length, DWORD* received);
    // The data phase of a block write or image: pieces of at most 64 KiB, each advancing by the
    // count reported. A piece that moves 0 bytes ends the phase with an error instead of looping.
    int WriteDataPhase(const uint8_t* data, uint32_t length);
    int ReadDataPhase(int pipe, uint8_t* data, uint32_t length);
    // The final 64-byte reply of a data phase begins AA 55.
    int ReadFinalReply(const char* what);

private:
    // Writes the packet and reads the 64-byte reply, without judging the reply.
    int ExchangePacket(const CmdPacket64& packet, uint8_t* reply);
    int Exchange(bool write, int pipe, void* buffer, DWORD length, DWORD* count);

    IPipeIo& m_io;
    CommandPolicy m_policy;
    const char* m_area;
};

}  // namespace gen2
