#pragma once
// What the simulated QXK4164 understands on the wire, stated here for the simulator alone: the
// framed register protocol on channel 1 (a 64-byte request header with its payload, answered by
// data and a 64-byte status block; bytes 4-63 scrambled with the exchange's key, bytes 0-15
// summing to zero), the framing of each mode, the byte translation of row-1 devices, the register
// map and the control word's encoding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim::qxk4164wire {

inline constexpr std::size_t kFrameSize = 64;
inline constexpr std::size_t kChunkMax = 61440;  // data bytes of one exchange
inline constexpr uint8_t kMagic[3] = {0xAA, 0x55, 0xAA};
inline constexpr uint8_t kCommandDeviceInfo = 0;
inline constexpr uint8_t kCommandRegister = 1;

// Header bytes: 3 key, 4 command, 5-6 length, 7-8 register (high byte first), 9 mode, 10-11
// offset, 12 parameter 1, 13 parameter 2, 14 first data byte, 15 checksum, 16-63 filler.
inline constexpr std::size_t kKey = 3;
inline constexpr std::size_t kCommand = 4;
inline constexpr std::size_t kLength = 5;
inline constexpr std::size_t kRegister = 7;
inline constexpr std::size_t kMode = 9;
inline constexpr std::size_t kParam1 = 12;
inline constexpr std::size_t kChecksum = 15;
// Status block: byte 4 the error code, 6-7 the hardware version, 13 the configured marker.
inline constexpr std::size_t kStatusError = 4;
inline constexpr uint8_t kConfiguredMarker = 0xA5;

// Mode bits 3-4: 00 read, 01 write, 10 other; bit 5: no payload goes out.
inline constexpr uint8_t kFramingMask = 0x18;
inline constexpr uint8_t kFramingRead = 0x00;
inline constexpr uint8_t kFramingWrite = 0x08;
inline constexpr uint8_t kFramingOther = 0x10;
inline constexpr uint8_t kNoPayload = 0x20;
inline constexpr uint8_t kModeReadMemory = 0x42;  // the lanes read as sample memory, not live levels

struct Header {
    uint8_t key = 0;
    uint8_t command = 0;
    uint16_t length = 0;
    uint16_t reg = 0;
    uint8_t mode = 0;
    uint8_t param1 = 0;
};

inline uint8_t Scramble(uint8_t b, uint8_t key)
{
    const uint8_t x = b ^ key;
    return uint8_t(x << 4 | x >> 4);
}
inline uint8_t Unscramble(uint8_t s, uint8_t key) { return uint8_t((s << 4 | s >> 4) ^ key); }

inline uint8_t SumOf15(const uint8_t* f)
{
    uint8_t sum = 0;
    for (std::size_t i = 0; i < kChecksum; ++i)
        sum = uint8_t(sum + f[i]);
    return sum;
}

// A request header as the analyzer checks it: the magic and a zero sum, then the fields restored.
inline bool ReadHeader(const uint8_t* f, Header& h)
{
    if (std::memcmp(f, kMagic, 3) != 0 || uint8_t(SumOf15(f) + f[kChecksum]) != 0) return false;
    const uint8_t key = f[kKey];
    auto at = [&](std::size_t i) { return Unscramble(f[i], key); };
    h.key = key;
    h.command = at(kCommand);
    h.length = uint16_t(at(kLength) << 8 | at(kLength + 1));
    h.reg = uint16_t(at(kRegister) << 8 | at(kRegister + 1));
    h.mode = at(kMode);
    h.param1 = at(kParam1);
    return true;
}

// The status block for a request's key: the error code and bytes 5-14 as given, scrambled.
inline std::array<uint8_t, kFrameSize> StatusBlock(uint8_t key, uint8_t error, const uint8_t* extra10)
{
    std::array<uint8_t, kFrameSize> f{};
    std::memcpy(f.data(), kMagic, 3);
    f[kKey] = key;
    f[kStatusError] = error;
    if (extra10) std::memcpy(f.data() + kStatusError + 1, extra10, 10);
    for (std::size_t i = kCommand; i < kFrameSize; ++i)
        f[i] = Scramble(f[i], key);
    f[kChecksum] = uint8_t(-SumOf15(f.data()));
    return f;
}

// How many bytes an exchange of n data bytes takes each way with packets of P bytes.
struct Framing {
    bool sendsData = false;
    bool returnsData = false;
    std::size_t outBytes = 0;
    std::size_t inBytes = 0;
};
inline bool FramingOf(uint8_t mode, uint8_t param1, std::size_t n, std::size_t packet, Framing& out)
{
    if (packet < kFrameSize || packet > 0x10000 || n > kChunkMax) return false;
    const uint8_t framing = mode & kFramingMask;
    out.sendsData = framing == kFramingWrite && !(mode & kNoPayload);
    out.returnsData = framing == kFramingRead || ((framing == kFramingWrite || framing == kFramingOther) && param1);
    auto packets = [&](std::size_t bytes) { return (bytes + packet - 1) / packet * packet; };
    out.outBytes = packets(kFrameSize + (out.sendsData ? n : 0));
    out.inBytes = packets(kFrameSize + (out.returnsData ? n : 0));
    return true;
}

// Row-1 devices see every byte through this self-inverse permutation.
inline uint8_t Translate(uint8_t b) { return uint8_t(b ^ 0x5A); }

// Registers.
inline constexpr uint16_t kRegImageData = 0x04;
inline constexpr uint16_t kRegSecondPhaseLane0 = 0x10;  // 0x10-0x13
inline constexpr uint16_t kRegControlWord = 0x80;
inline constexpr uint16_t kRegModelCode = 0x88;
inline constexpr uint16_t kRegStrobe8F = 0x8F;
inline constexpr uint16_t kRegGroup0Lane0 = 0x90;    // 0x90-0x93
inline constexpr uint16_t kRegGroup1Lane0 = 0x94;    // 0x94-0x97
inline constexpr uint16_t kRegTriggerStep = 0x9D;    // one step, at the memory address step x 32
inline constexpr uint16_t kRegClockOrConfig = 0xA0;  // 3 bytes: 0x1000000 minus the 100 MHz clocks per address
inline constexpr uint16_t kRegPreTrigger = 0xA4;     // addresses written before the trigger
inline constexpr uint16_t kRegPostTrigger = 0xA8;    // addresses written from the trigger on
inline constexpr uint16_t kRegMemoryAddress = 0xC0;
inline constexpr uint16_t kRegWritePointer = 0xC4;
inline constexpr uint16_t kRegControl = 0xD0;
inline constexpr uint16_t kRegStatus = 0xD8;
inline constexpr uint8_t kStatusTriggered = 0x01;
inline constexpr uint8_t kStatusPreTriggerFull = 0x04;  // the samples before the trigger are in memory
inline constexpr uint8_t kStatusDoneA = 0x08;           // the samples after the trigger are in memory too
inline constexpr uint8_t kStatusDoneB = 0x10;           // stopped before they were
inline constexpr uint8_t kControlRunBits = 0x03;        // cleared under an arm pattern: the capture starts
inline constexpr uint8_t kControlStop = 0x04;           // ends a capture that is still under way
inline constexpr uint32_t kClockDividerBase = 0x1000000;
inline constexpr uint32_t kLatencyNs = 35;    // the analyzer writes on this long after its last sample
inline constexpr uint8_t kConfigDone = 0x40;  // bit 6 of the configuration status
inline constexpr uint32_t kModel101 = 0x101AA;
inline constexpr std::size_t kStoreSamples = 0x80000;  // addresses of the sample memory

// The control word register holds a pattern v as bits 16-20 of v, bits 0-15 and 21 inverted.
inline uint32_t ControlPattern(uint32_t registerValue) { return (registerValue ^ 0x20FFFF) & 0x3FFFFF; }
// The lanes answer as sample memory only while the control word selects their bank.
inline uint32_t BankPatternOfLane(uint16_t lane)
{
    if (lane == 0x90 || lane == 0x91) return 0x1F1100;
    if (lane == 0x92 || lane == 0x93) return 0x1F2200;
    return 0x2FCC00;
}
// The arm pattern carries bits 0-11 set (0x80FFF with the threshold code), or is 0.
inline bool ArmPattern(uint32_t pattern) { return pattern == 0 || (pattern & 0x80FFF) == 0x80FFF; }

// The two interface rows the analyzer appears under: its class and the pipe numbers of channel 0's
// input and output and channel 1's input and output ("PIPE%02x").
struct InterfaceRow {
    const char* guid;
    uint8_t pipeNumbers[4];
};
inline constexpr InterfaceRow kInterfaceRows[2] = {
    {"{3F228271-58D9-46A7-9EA9-42C0FED232A9}", {0x00, 0x01, 0x02, 0x03}},
    {"{EE6FF835-5BAB-4B17-B0CF-23CED1B5099E}", {0x88, 0x04, 0x86, 0x02}},
};

}  // namespace sim::qxk4164wire
