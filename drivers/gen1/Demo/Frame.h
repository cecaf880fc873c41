#pragma once
// The QXK4164's framed register protocol: every exchange on channel 1 is a 64-byte request header
// (with its payload) answered by data and a 64-byte status block. Bytes 4-63 of both are scrambled
// with a per-exchange key and bytes 0-15 sum to zero. Pure functions: no I/O.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

constexpr std::size_t kFrameSize = 64;    // header and status block
constexpr std::size_t kChunkMax = 61440;  // data bytes of one exchange
constexpr std::size_t kMinPacketSize = kFrameSize;
constexpr std::size_t kMaxPacketSize = 0x10000;  // no bulk endpoint has more
constexpr uint8_t kFrameMagic[3] = {0xAA, 0x55, 0xAA};

enum FrameCommand : uint8_t { kCommandDeviceInfo = 0, kCommandRegister = 1 };

// Bits of the mode byte: bits 3-4 choose the framing; bit 5 keeps the data pointer still.
constexpr uint8_t kModeFramingMask = 0x18;
constexpr uint8_t kFramingRead = 0x00;
constexpr uint8_t kFramingWrite = 0x08;
constexpr uint8_t kFramingOther = 0x10;
constexpr uint8_t kModeNoPayload = 0x20;

// Transaction error codes; the device's own code is ORed into them.
enum FrameError : int {
    kFrameOk = 0,
    kFrameBadMagic = 1,
    kFrameBadChecksum = 2,
    kFrameTransferFailed = 5,
    kFrameBadKey = 6,
};

// Header byte offsets.
enum HeaderOffset : std::size_t {
    kHdrKey = 3,
    kHdrCommand = 4,
    kHdrLength = 5,    // 2 bytes, high byte first
    kHdrRegister = 7,  // 2 bytes, high byte first
    kHdrMode = 9,
    kHdrOffset = 10,  // 2 bytes, high byte first
    kHdrParam1 = 12,
    kHdrParam2 = 13,
    kHdrFirstData = 14,
    kHdrChecksum = 15,
    kHdrFiller = 16,
};

// Status block byte offsets (after restoring).
enum StatusOffset : std::size_t {
    kStsError = 4,
    kStsHardwareVersion = 6,  // u16, low byte first (device-information answer)
    kStsConfigured = 13,      // kConfiguredMarker when the configuration image is loaded
};
constexpr uint8_t kConfiguredMarker = 0xA5;

struct HeaderFields {
    uint8_t key = 0;
    uint8_t command = kCommandRegister;
    uint16_t length = 0;
    uint16_t reg = 0;
    uint8_t mode = 0;
    uint16_t offset = 0;
    uint8_t param1 = 0;
    uint8_t param2 = 0;
    uint8_t firstData = 0;
};

using Frame = std::array<uint8_t, kFrameSize>;

// b becomes the byte whose nibbles are swapped from (b XOR key); Unscramble undoes it.
uint8_t ScrambleByte(uint8_t b, uint8_t key);
uint8_t UnscrambleByte(uint8_t s, uint8_t key);
// The value that makes bytes 0-14 plus it sum to 0 modulo 256.
uint8_t FrameChecksum(const uint8_t* bytes15);

// Builds a request header: magic, key, fields, filler (48 random bytes), bytes 4-63 scrambled,
// then the checksum over bytes 0-14 as sent.
Frame BuildHeader(const HeaderFields& fields, const uint8_t* filler48);
// The device side: checks magic and checksum and restores the fields; false on a bad frame.
bool ParseHeader(const uint8_t* frame, HeaderFields& out);

// The device side: a status block for `key` with the device's error code and the given bytes 5-15
// (restored form; bytes 14-15 of the status are covered by the checksum as in the header).
Frame BuildStatus(uint8_t key, uint8_t error, const uint8_t* extra = nullptr, std::size_t extraLen = 0,
                  const uint8_t* filler48 = nullptr);

// The host side: checks a status block against the request's key. Returns the transaction error
// (kFrameBadMagic and kFrameBadKey end the transaction; kFrameBadChecksum ORed with the device's
// code does not) and fills `restored` with bytes 4-63 unscrambled.
int CheckStatus(const uint8_t* block, uint8_t key, Frame& restored);

// How many bytes an exchange sends and receives with packet size P and n data bytes.
struct ExchangePlan {
    bool sendsData = false;     // the header is followed by the n data bytes
    bool receivesData = false;  // the n data bytes precede the status block
    std::size_t outBytes = 0;
    std::size_t inBytes = 0;
};
bool ModeWrites(uint8_t mode);
bool ModeReturnsData(uint8_t mode, uint8_t param1);
// false when P is not a usable packet size or n exceeds one chunk.
bool PlanExchange(uint8_t mode, uint8_t param1, std::size_t n, std::size_t packetSize, ExchangePlan& plan);

// Splits a transaction of `total` bytes into exchanges of at most kChunkMax bytes (one exchange of
// 0 bytes when total is 0).
std::vector<std::size_t> SplitChunks(std::size_t total);

// Row 1 devices see every byte of an exchange through this self-inverse byte permutation.
uint8_t TranslateByte(uint8_t b);

}  // namespace demo
