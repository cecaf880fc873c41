/*
 * Turns exchange fields into 64-byte blocks and back, and works out how many bytes an exchange
 * moves. Both builders follow one order: write the fields plain, scramble from byte 4 on, then set
 * the checksum over the scrambled bytes. The readers check the bytes as received and unscramble
 * afterwards. Nothing here keeps state between calls.
 */
#include "Frame.h"

#include <cstring>

namespace demo {

// Example with b 0x12 and key 0x34: the XOR gives 0x26 and the swap 0x62. UnscrambleByte must swap
// first, back to 0x26, and then XOR to reach 0x12.
uint8_t ScrambleByte(uint8_t b, uint8_t key)
{
    const uint8_t x = b ^ key;
    return uint8_t(x << 4 | x >> 4);
}

uint8_t UnscrambleByte(uint8_t s, uint8_t key) { return uint8_t((s << 4 | s >> 4) ^ key); }

// With the magic AA 55 AA and zeros after it the sum is 0xA9 modulo 256, so the result is 0x57.
uint8_t FrameChecksum(const uint8_t* bytes15)
{
    uint8_t sum = 0;
    for (std::size_t i = 0; i < kHdrChecksum; ++i)
        sum = uint8_t(sum + bytes15[i]);
    return uint8_t(-sum);
}

namespace {

void PutMagicAndKey(uint8_t* f, uint8_t key)
{
    std::memcpy(f, kFrameMagic, 3);
    f[kHdrKey] = key;
}

void ScrambleTail(uint8_t* f, uint8_t key)
{
    // Byte 3 stays readable because the receiver needs the key to restore the rest. Byte 15 is
    // scrambled too, but both builders overwrite it with the checksum afterwards.
    for (std::size_t i = kHdrCommand; i < kFrameSize; ++i)
        f[i] = ScrambleByte(f[i], key);
}

bool SumsToZero(const uint8_t* f) { return FrameChecksum(f) == f[kHdrChecksum]; }

}  // namespace

Frame BuildHeader(const HeaderFields& h, const uint8_t* filler48)
{
    Frame f{};
    PutMagicAndKey(f.data(), h.key);
    f[kHdrCommand] = h.command;
    f[kHdrLength] = uint8_t(h.length >> 8);
    f[kHdrLength + 1] = uint8_t(h.length);
    f[kHdrRegister] = uint8_t(h.reg >> 8);
    f[kHdrRegister + 1] = uint8_t(h.reg);
    f[kHdrMode] = h.mode;
    f[kHdrOffset] = uint8_t(h.offset >> 8);
    f[kHdrOffset + 1] = uint8_t(h.offset);
    f[kHdrParam1] = h.param1;
    f[kHdrParam2] = h.param2;
    f[kHdrFirstData] = h.firstData;
    if (filler48) std::memcpy(f.data() + kHdrFiller, filler48, kFrameSize - kHdrFiller);
    ScrambleTail(f.data(), h.key);
    // The checksum byte itself is sent as computed (after scrambling the rest).
    f[kHdrChecksum] = FrameChecksum(f.data());
    return f;
}

bool ParseHeader(const uint8_t* f, HeaderFields& h)
{
    if (std::memcmp(f, kFrameMagic, 3) != 0 || !SumsToZero(f)) return false;
    const uint8_t key = f[kHdrKey];
    auto at = [&](std::size_t i) { return UnscrambleByte(f[i], key); };
    h.key = key;
    h.command = at(kHdrCommand);
    h.length = uint16_t(at(kHdrLength) << 8 | at(kHdrLength + 1));
    h.reg = uint16_t(at(kHdrRegister) << 8 | at(kHdrRegister + 1));
    h.mode = at(kHdrMode);
    h.offset = uint16_t(at(kHdrOffset) << 8 | at(kHdrOffset + 1));
    h.param1 = at(kHdrParam1);
    h.param2 = at(kHdrParam2);
    h.firstData = at(kHdrFirstData);
    return true;
}

Frame BuildStatus(uint8_t key, uint8_t error, const uint8_t* extra, std::size_t extraLen, const uint8_t* filler48)
{
    Frame f{};
    PutMagicAndKey(f.data(), key);
    if (filler48) std::memcpy(f.data() + kHdrFiller, filler48, kFrameSize - kHdrFiller);
    f[kStsError] = error;
    // Fills bytes 5-14 at most: anything past ten extra bytes is dropped, which keeps the
    // checksum's place free.
    for (std::size_t i = 0; extra && i < extraLen && kStsError + 1 + i < kHdrChecksum; ++i)
        f[kStsError + 1 + i] = extra[i];
    ScrambleTail(f.data(), key);
    f[kHdrChecksum] = FrameChecksum(f.data());
    return f;
}

int CheckStatus(const uint8_t* block, uint8_t key, Frame& restored)
{
    if (std::memcmp(block, kFrameMagic, 3) != 0) return kFrameBadMagic;
    if (block[kHdrKey] != key) return kFrameBadKey;
    int error = SumsToZero(block) ? kFrameOk : kFrameBadChecksum;
    std::memcpy(restored.data(), block, kFrameSize);
    for (std::size_t i = kHdrCommand; i < kFrameSize; ++i)
        restored[i] = UnscrambleByte(block[i], key);
    // The codes merge: bad checksum 2 with device code 4 gives 6, the same number as kFrameBadKey.
    // QueryDeviceInfo therefore tests the frame itself first.
    return error | restored[kStsError];
}

bool ModeWrites(uint8_t mode) { return (mode & kModeFramingMask) == kFramingWrite && !(mode & kModeNoPayload); }

// Framing 0x18 returns no data whatever param1 is.
bool ModeReturnsData(uint8_t mode, uint8_t param1)
{
    const uint8_t framing = mode & kModeFramingMask;
    if (framing == kFramingRead) return true;
    return (framing == kFramingWrite || framing == kFramingOther) && param1 != 0;
}

namespace {

// Example: 1,064 bytes with 512-byte packets become 1,536. A packet size of 0 would divide by
// zero, which PlanExchange rules out first.
std::size_t RoundUpToPackets(std::size_t bytes, std::size_t packet) { return (bytes + packet - 1) / packet * packet; }

}  // namespace

bool PlanExchange(uint8_t mode, uint8_t param1, std::size_t n, std::size_t packetSize, ExchangePlan& plan)
{
    // The limit on n also keeps it inside the header's 16-bit length field.
    if (packetSize < kMinPacketSize || packetSize > kMaxPacketSize || n > kChunkMax) return false;
    plan.sendsData = ModeWrites(mode);
    plan.receivesData = ModeReturnsData(mode, param1);
    plan.outBytes = RoundUpToPackets(kFrameSize + (plan.sendsData ? n : 0), packetSize);
    plan.inBytes = RoundUpToPackets(kFrameSize + (plan.receivesData ? n : 0), packetSize);
    return true;
}

std::vector<std::size_t> SplitChunks(std::size_t total)
{
    std::vector<std::size_t> chunks;
    // Tested at the end so that a total of 0 still yields a chunk; 100,000 yields 61,440 and
    // 38,560.
    do {
        const std::size_t piece = total < kChunkMax ? total : kChunkMax;
        chunks.push_back(piece);
        total -= piece;
    } while (total > 0);
    return chunks;
}

uint8_t TranslateByte(uint8_t b)
{
    // XOR with a fixed pattern is its own inverse, so one table maps bytes to the device and back.
    return uint8_t(b ^ 0x5A);
}

}  // namespace demo
