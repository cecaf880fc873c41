#pragma once
// What the simulated QX4100-family analyzers understand on the wire, stated here for the
// simulator alone: the 16-byte command packets and replies, the register map, identification,
// the 3-byte samples of the 32K-sample memory and the hardware trigger records.
#include <cstdint>
#include <cstring>

#include "blocks/LittleEndian.h"

namespace vynsim::qx4100wire {

inline constexpr char kInterfaceGuid[] = "{77F49320-16EF-11D2-AD51-006097B514DD}";

inline constexpr int kPacketSize = 16;  // on PIPE01; the reply (16 bytes) comes on PIPE00
inline constexpr int kReplySize = 16;
inline constexpr int kReplyKept = 14;       // reply bytes the host takes
inline constexpr int kReplyDataOffset = 2;  // register data and counts follow the opcode

inline constexpr int kOpSampleRead = 0xF20D;
inline constexpr int kOpLiveLevels = 0xF30C;
inline constexpr int kOpNoEffect = 0xF708;
inline constexpr int kOpTriggerWrite = 0xF807;
inline constexpr int kOpRegisterRead = 0xF906;
inline constexpr int kOpRegisterWrite = 0xFA05;
inline constexpr int kOpCaptureArm = 0xFC03;
inline constexpr int kOpIdentify = 0xFD02;
inline constexpr int kOpImageDownload = 0xFE01;

// Whether the analyzer knows the opcode and answers it with a reply.
struct Opcode {
    bool known = false;
    bool reply = false;
};
inline Opcode OpcodeOf(int opcode)
{
    switch (opcode) {
    case kOpSampleRead:
    case kOpRegisterRead:
    case kOpCaptureArm:
    case kOpImageDownload:
    case kOpLiveLevels:
    case kOpIdentify: return {true, true};
    case kOpNoEffect:
    case kOpTriggerWrite:
    case kOpRegisterWrite: return {true, false};
    default: return {};
    }
}

inline constexpr uint8_t kSampleReadPayload[5] = {6, 9, 1, 1, 1};

// Register payload: byte 0 = 2; bytes 1..2 address; bytes 3..4 length; bytes 5.. data.
inline constexpr int kPayloadAt = 2;  // in the packet, after the opcode
inline constexpr uint8_t kAccessRegister = 2;
inline constexpr int kPayloadAddress = 1;
inline constexpr int kPayloadLength = 3;
inline constexpr int kPayloadData = 5;

inline constexpr uint16_t kRegRunControl = 0x0080;    // write: 1, 0, 2 starts, 0 stops; read: trigger flags
inline constexpr uint16_t kRegStatus = 0x0480;        // read: flags, progress
inline constexpr uint16_t kRegCaptureSetup = 0x0483;  // configuration byte, u32 divider, u32 pre-trigger count
inline constexpr uint16_t kRegPointers = 0x0488;      // trigger offset, trigger address, write address
inline constexpr uint16_t kTriggerRamAddress = 0x0600;

inline constexpr uint8_t kRunStart = 2;
inline constexpr uint8_t kTrigFlagWrapped = 0x04;
inline constexpr uint8_t kTrigFlagTriggered = 0x08;
inline constexpr uint8_t kStatusRunning = 0x02;
inline constexpr uint8_t kStatusTriggered = 0x08;
inline constexpr uint8_t kConfigDivided = 0x01;  // the divider word divides 100 MHz by divider + 1

// Identification reply: bytes 0..5 three version words, byte 8 1 when configured, byte 9 the
// build's identity byte, bytes 11..14 the device identifier.
inline constexpr int kIdentityStatusOffset = 8;
inline constexpr int kIdentityByteOffset = 9;
inline constexpr int kIdentityDeviceIdOffset = 11;
inline constexpr uint8_t kIdentityConfigured = 1;

inline constexpr uint32_t kMemorySamples = 0x8000;
inline constexpr int kBytesPerSample = 3;

// A hardware trigger record (32 bytes, at most 16): then and else steps, then and else actions,
// mask, value, comparison code, the counter's or timer's limit and its comparison code.
inline constexpr int kMaxTriggerRecords = 16;
inline constexpr int kRecordSize = 32;
inline constexpr int kRecordThenStep = 0;
inline constexpr int kRecordElseStep = 1;
inline constexpr int kRecordThenAction = 2;  // bits 0-1 counter, 2-3 timer, 4-5 target
inline constexpr int kRecordElseAction = 3;
inline constexpr int kRecordMask = 4;
inline constexpr int kRecordValue = 8;
inline constexpr int kRecordCompare = 12;
inline constexpr int kRecordCount = 13;
inline constexpr int kRecordCountCompare = 17;  // bits 0-2 the code; flags below
inline constexpr uint8_t kCountReadsCounter = 0x08;
inline constexpr uint8_t kCountOrBus = 0x10;
inline constexpr int kTargetCapture = 1;
// The comparison a record's code (low 3 bits) asks for, as the trigger evaluator numbers them
// (1 always, 2 equal, 3 greater, 4 less, 5 greater or equal, 6 less or equal, 7 unequal, 0 never).
// Code 0 compares nothing: the part it stands in does not take part in the step's condition.
inline constexpr int kCompareNothing = 0;
inline constexpr int kCompareOfCode[8] = {1, 3, 4, 2, 5, 6, 7, 0};
// The action codes of a record's two-bit fields: 0 none, 1 clear, 2 start (timer) or increment
// (counter), 3 stop or decrement.
inline constexpr int kActionClear = 1;
inline constexpr int kActionStartOrUp = 2;
inline constexpr int kActionStopOrDown = 3;

// The two builds: model name, the identity bytes it answers with (the first is sent), channels.
struct Build {
    const char* name;
    uint8_t identity;
    uint32_t sampleMask;
};
inline constexpr Build kBuilds[2] = {{"QX4124", 3, 0x00FFFFFF}, {"QX4116", 7, 0x0000FFFF}};
inline const Build* FindBuild(const char* name)
{
    for (const Build& b : kBuilds)
        if (name && std::strcmp(b.name, name) == 0) return &b;
    return nullptr;
}

}  // namespace vynsim::qx4100wire
