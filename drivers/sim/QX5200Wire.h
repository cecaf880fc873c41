#pragma once
// What the simulated QX5200- and QX4300-family analyzers understand on the wire, stated here for
// the simulator alone: the 32-byte command packets and 64-byte replies, the opcodes, the register
// map (0xF040 control and status, 0xF080 clock ...), the clock byte, the trigger records, the
// run-length words and the builds' identity bytes and memories.
#include <cstdint>
#include <cstring>

#include "blocks/LittleEndian.h"

namespace vynsim::gen1wire {

inline constexpr char kInterfaceGuid[] = "{CCC0AE75-D46F-4065-9AFF-A03C014C3D61}";

// Packets (PIPE01) and replies (PIPE00).
inline constexpr int kPacketSize = 32;
inline constexpr int kReplySize = 64;
inline constexpr int kReplyDataOffset = 2;  // register data follow the two opcode bytes

inline constexpr int kOpSampleRead = 0xF20D;
inline constexpr int kOpTriggerBlockWrite = 0xF807;
inline constexpr int kOpRegisterRead = 0xF906;
inline constexpr int kOpRegisterWrite = 0xFA05;
inline constexpr int kOpIdentify = 0xFD02;
inline constexpr int kOpImageDownload = 0xFE01;

// Whether the analyzer knows an opcode, and whether it answers it with a reply.
struct Opcode {
    bool known = false;
    bool reply = false;
};
inline Opcode OpcodeOf(int opcode)
{
    switch (opcode) {
    case 0xF00F: return {true, false};
    case 0xF10E:
    case 0xF20D:
    case 0xF30C:
    case 0xF50A:
    case 0xF609:
    case 0xF708:
    case 0xF807:
    case 0xF906:
    case 0xFA05:
    case 0xFB04:
    case 0xFC03:
    case 0xFD02:
    case 0xFE01: return {true, true};
    default: return {};
    }
}

// Payload (packet bytes 2..31) of register accesses: access kind, u32 address, u32 length, data.
inline constexpr int kPayloadAt = 2;
inline constexpr int kPayloadAddress = 1;
inline constexpr int kPayloadLength = 5;
inline constexpr int kPayloadData = 9;
inline constexpr int kMaxRegisterData = 30 - kPayloadData;
inline constexpr uint8_t kAccessRegister = 2;
inline constexpr uint8_t kAccessTriggerFlags = 3;                    // the trigger-flag read of the control register
inline constexpr uint8_t kSampleReadTail[6] = {14, 16, 4, 2, 4, 0};  // after the length of 0xF20D

inline constexpr uint32_t kRegControl = 0xF040;  // write 1 byte; read 20 bytes of status
inline constexpr uint32_t kRegClock = 0xF080;    // read 4; write 8 (after an image) or 17 (capture set-up)
inline constexpr uint32_t kRegThresholds = 0xF084;
inline constexpr uint32_t kRegFill = 0xF088;
inline constexpr uint32_t kRegCompression = 0xF08C;
inline constexpr uint32_t kRegTriggerBlock = 0xF091;
inline constexpr uint32_t kRegReadStart = 0xF094;
inline constexpr uint32_t kRegDepth = 0xF098;  // write depth - 1; read 16 bytes of capture pointers
inline constexpr uint32_t kTriggerRamAddress = 0xFE00;

inline constexpr int kStatusBytes = 20;
inline constexpr int kClockImageWriteBytes = 8;
inline constexpr int kClockCaptureWriteBytes = 17;
inline constexpr int kCompressionBytes = 5;
inline constexpr int kPointerBytes = 16;

inline constexpr uint8_t kControlRun = 0x02;
inline constexpr uint8_t kControlPositionPriority = 0x20;
inline constexpr uint8_t kStatusRunning = 0x02;
inline constexpr uint8_t kStatusTriggered = 0x08;
inline constexpr uint8_t kStatusCaptureValid = 0x10;
inline constexpr uint8_t kTrigFlagWrapped = 0x04;
inline constexpr uint8_t kTrigFlagTriggered = 0x08;

// The clock byte: the source in bits 0-3, the 200 MHz base in bit 4; a 24-bit divider follows.
inline constexpr uint8_t kClockSourceInternal = 0;
inline constexpr uint8_t kClockSourceDivided = 1;
inline constexpr uint8_t kClockSourceExtRising = 2;
inline constexpr uint8_t kClockSourceExtFalling = 3;
inline constexpr uint8_t kClockSource200MHz = 15;
inline constexpr uint8_t kClock200MHzBit = 0x10;
// The clock an image sets up, as the simulator tells it from the image's "clock=" tag.
inline constexpr int kClockTypeInternal = 1;
inline constexpr int kClockType200MHz = 2;
inline constexpr int kClockTypeExtRising = 250;

// The compression byte: bit 7 on, bits 0-4 the channel that carries channel 31.
inline constexpr uint8_t kCompressionOn = 0x80;
inline constexpr uint8_t kCompressionCarrierMask = 0x1F;
inline constexpr uint32_t kRunLengthMarker = 0x80000000u;
inline constexpr int kTrailerWords = 2;  // after the last sample of a read-back

// Identification reply: byte 8 bit 1 configured, byte 9 the build's identity byte.
inline constexpr int kIdentityStatusOffset = 8;
inline constexpr int kIdentityByteOffset = 9;
inline constexpr int kIdentityConfiguredBit = 0x02;

// Trigger records: 32 bytes each, written 16 to a block, 256 at most.
inline constexpr int kHardwareRecordSize = 32;
inline constexpr int kRecordsPerBlock = 16;
inline constexpr int kMaxTriggerRecords = 256;
inline constexpr int kPreTriggerMinimum = 32;
inline constexpr int kHwMask = 0;
inline constexpr int kHwValue = 4;
inline constexpr int kHwValue2 = 8;
inline constexpr int kHwCount = 12;    // the counter's or the timer's limit
inline constexpr int kHwCondLow = 16;  // bits 0-2 first comparison, 4-6 second, bit 7 edge record
// bit 0 AND, bits 1-3 the count comparison, bit 4 it reads the timer, bit 5 bus AND count, bit 6 change
inline constexpr int kHwCondHigh = 17;
inline constexpr int kHwThenStep = 20;
inline constexpr int kHwThenAction = 21;
inline constexpr int kHwElseStep = 24;
inline constexpr int kHwElseAction = 25;
inline constexpr uint8_t kHwCompareMask = 0x07;
inline constexpr int kHwSecondCompareShift = 4;
inline constexpr uint8_t kHwCondEdgeRecord = 0x80;
inline constexpr uint8_t kHwCondAndCompares = 0x01;
inline constexpr int kHwCounterShift = 1;
inline constexpr uint8_t kHwCondCountIsTimer = 0x10;
inline constexpr uint8_t kHwCondBusAndCount = 0x20;
inline constexpr uint8_t kHwCondChange = 0x40;

// The builds: name, identity byte, memory in samples, replies after an image (the QX5200 family
// reports the configuration done and then the restart with it; the QX4300 family once).
struct Build {
    const char* name;
    uint8_t identity;
    uint32_t maxDepth;
    int imageReplies;
};
inline constexpr Build kBuilds[] = {
    {"QX5532", 0x0B, 0x80000, 2}, {"QX5632", 0x0C, 0x100000, 2}, {"QX5332", 0x0A, 0x20000, 2},
    {"QX4632", 9, 0x100000, 1},   {"QX4332", 6, 0x20000, 1},     {"QX4532", 8, 0x80000, 1},
};
inline const Build* FindBuild(const char* name)
{
    for (const Build& b : kBuilds)
        if (name && std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

}  // namespace vynsim::gen1wire
