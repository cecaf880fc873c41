#pragma once
// The command protocol that the QX5200 and QX4300 families share: 32-byte command packets with
// 64-byte replies, the register map, the identification and status replies, the capture
// pointers and read-back geometry, the sample read-back decoders and the hardware trigger
// records. Pure functions only; no I/O. A family's own settings record and arithmetic live in
// its folder and call these with plain values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ClockDivider.h"

#include "Bytes.h"
#include "SampleRuns.h"

namespace gen1 {

// ---- Pipes (port-library pipe numbers) -------------------------------------------------------
constexpr int kCommandPipe = 1;  // write: 32-byte packets; read: 64-byte replies
constexpr int kBulkOutPipe = 2;  // image and trigger-table data
constexpr int kBulkInPipe = 3;   // samples
constexpr uint32_t kTimeoutMs = 1000;
constexpr int kPacketSize = 32;
constexpr int kPayloadSize = 30;
constexpr int kReplySize = 64;
constexpr int kReplyDataOffset = 2;  // register data follow the opcode echo

// ---- Opcodes and their flags ----------------------------------------------------------------
constexpr int kFlagSend = 2;
constexpr int kFlagPayload = 4;
constexpr int kFlagReply = 8;

constexpr int kOpSampleRead = 0xF20D;
constexpr int kOpTriggerBlockWrite = 0xF807;
constexpr int kOpRegisterRead = 0xF906;
constexpr int kOpRegisterWrite = 0xFA05;
constexpr int kOpIdentify = 0xFD02;
constexpr int kOpImageDownload = 0xFE01;

// Flags of an opcode, 0 when the opcode is not one the family knows (such a packet is never sent).
int OpcodeFlags(int opcode);

// ---- Register map ---------------------------------------------------------------------------
constexpr uint32_t kRegControl = 0xF040;       // write 1 byte; read 20 bytes status
constexpr uint32_t kRegClock = 0xF080;         // read 4; write 8 (after image) or 17 (capture set-up)
constexpr uint32_t kRegThresholds = 0xF084;    // write 4: DAC A, DAC B
constexpr uint32_t kRegFill = 0xF088;          // read 4
constexpr uint32_t kRegCompression = 0xF08C;   // read 5
constexpr uint32_t kRegTriggerBlock = 0xF091;  // write 1
constexpr uint32_t kRegReadStart = 0xF094;     // write 4 (words)
constexpr uint32_t kRegDepth = 0xF098;         // write 4 (depth - 1); read 16 (capture pointers)
constexpr uint32_t kTriggerRamAddress = 0xFE00;

constexpr uint8_t kAccessRegister = 2;      // payload byte 0 of register access
constexpr uint8_t kAccessTriggerFlags = 3;  // payload byte 0 of the trigger-flag read of 0xF040

constexpr int kStatusBytes = 20;
constexpr int kClockReadBytes = 4;
constexpr int kClockImageWriteBytes = 8;
constexpr int kClockCaptureWriteBytes = 17;
constexpr int kCompressionBytes = 5;
constexpr int kPointerBytes = 16;

// Control register bits
constexpr uint8_t kControlRun = 0x02;
constexpr uint8_t kControlPositionPriority = 0x20;
constexpr uint8_t kControlFilter1 = 0x40;
constexpr uint8_t kControlFilter2 = 0x80;

// Status flag byte bits
constexpr uint8_t kStatusBusy = 0x01;
constexpr uint8_t kStatusRunning = 0x02;
constexpr uint8_t kStatusTriggered = 0x08;
constexpr uint8_t kStatusCaptureValid = 0x10;
constexpr uint8_t kStatusPassedToHost = 0x20;  // handed on as DeviceStatus byte 8; its meaning is the hardware's

// Trigger flag bits (0xF040 with access 3)
constexpr uint8_t kTrigFlagWrapped = 0x04;
constexpr uint8_t kTrigFlagTriggered = 0x08;

// Clock byte
constexpr uint8_t kClockSourceInternal = 0;
constexpr uint8_t kClockSourceDivided = 1;
constexpr uint8_t kClockSourceExtRising = 2;
constexpr uint8_t kClockSourceExtFalling = 3;
constexpr uint8_t kClockSource200MHz = 15;
constexpr uint8_t kClock200MHzBit = 0x10;

// Clock types of the settings
constexpr int kClockTypeNone = 0;
constexpr int kClockTypeInternal = 1;
constexpr int kClockType200MHz = 2;
constexpr int kClockTypeExtRising = 250;
constexpr int kClockTypeExtFalling = 251;

constexpr double kBaseRate100 = 1e8;
constexpr double kBaseRate200 = 2e8;
constexpr double kRateTolerance = 1e-6;

// Compression byte: bit 7 on, bits 0-4 the channel that carries channel 31
constexpr uint8_t kCompressionOn = 0x80;
constexpr uint8_t kCompressionCarrierMask = 0x1F;
constexpr uint32_t kRunLengthMarker = 0x80000000u;
constexpr uint32_t kRunLengthCountMask = 0x7FFFFFFFu;

// Read-back
constexpr int kHeaderWords = 2;   // plain 100 MHz read-back: two header words ...
constexpr int kTrailerWords = 2;  // ... and two trailing words that are not samples
constexpr uint32_t kReadChunk = 2048;
constexpr uint32_t kImageChunk = 512;
constexpr uint32_t kMaxImageBytes = 0x30000;
constexpr uint8_t kSampleReadTail[6] = {14, 16, 4, 2, 4, 0};  // payload bytes 9..14 of 0xF20D

// Trigger RAM
constexpr int kHardwareRecordSize = 32;
constexpr int kRecordsPerBlock = 16;
constexpr int kMaxTriggerRecords = 256;
constexpr int kPreTriggerMinimum = 32;

// Identification reply of 0xFD02 (64 bytes, little-endian fields after the opcode echo).
constexpr int kIdentityFirmwareOffset = 2;   // u16
constexpr int kIdentityAlgorithmOffset = 4;  // u16
constexpr int kIdentityVersionOffset = 6;    // u16, the analyzer's own version word
constexpr int kIdentityStatusOffset = 8;     // bit 1: configured (an image is loaded)
constexpr int kIdentityByteOffset = 9;       // which build answers
constexpr int kIdentityUsbOffset = 10;       // u8, USB protocol version
constexpr int kIdentityDeviceIdOffset = 11;  // u32, the device identifier
constexpr int kIdentityConfiguredBit = 0x02;

// Status read of 0xF040 (20 bytes).
constexpr int kStatusFlagsOffset = 0;
constexpr int kStatusProgressOffset = 1;    // 0..255
constexpr int kStatusDriverByteOffset = 2;  // handed on as DeviceStatus byte 4
constexpr int kStatusLevelsOffset = 4;      // u32, bit n = channel n
constexpr int kStatusPrevLevelsOffset = 8;  // u32, the second level word
constexpr int kStatusFreqAOffset = 12;      // u32, units of 10 Hz
constexpr int kStatusFreqBOffset = 16;      // u32

// ---- Builds ---------------------------------------------------------------------------------
// What the command layer, the decoders and the blob need to know of one build.
struct ModelFacts {
    const char* name;           // "QX5532"
    uint8_t identity;           // reply byte 9 of 0xFD02
    uint32_t maxDepth;          // samples; also the default depth
    uint32_t lastAddressClamp;  // highest valid last address
    uint32_t readBufferBytes;   // maximum depth x 4
    int blobTagOld;
    int blobTagCurrent;
    const char* imageStem;  // "ConfigureQX5532": the family adds the rest of the file name
};

// ---- Command packet -------------------------------------------------------------------------
struct CmdPacket32 {
    uint8_t bytes[kPacketSize];
};
static_assert(sizeof(CmdPacket32) == 32);

// Register access payload: byte 0 access kind, 1..4 address, 5..8 length, 9.. data.
constexpr int kPayloadAddress = 1;
constexpr int kPayloadLength = 5;
constexpr int kPayloadData = 9;
constexpr int kMaxRegisterData = kPayloadSize - kPayloadData;  // 21
std::vector<uint8_t> RegisterPayload(uint8_t access, uint32_t address, uint32_t length, const uint8_t* data = nullptr,
                                     uint32_t dataLength = 0);

// ---- Thresholds -------------------------------------------------------------------------------
constexpr float kMinThresholdVolts = -4.0f;
constexpr float kMaxThresholdVolts = 4.0f;
constexpr int kMaxDac = 4095;
int DacFromVolts(double volts);

// ---- Clock ----------------------------------------------------------------------------------
struct ClockSetting {
    uint8_t clockByte = 0;
    uint32_t divider = 0;  // 24 bits
};
struct ClockReading {
    int clockType = 0;
    double rate = 0;
};
ClockReading DecodeClock(const uint8_t bytes[kClockReadBytes]);

// ---- Capture set-up -------------------------------------------------------------------------
constexpr int kClockModeAsync = 0;
constexpr int kClockModeKept = 1;
constexpr int kClockModeSyncRising = 2;
constexpr int kClockModeSyncFalling = 3;

struct ChannelSetup {
    uint32_t mask = 0;        // channels recorded
    uint8_t compression = 0;  // compression byte
    int timingState = 0;      // the settings' TimingState after the set-up
};
ChannelSetup ChannelSetupFor(int clockMode, int timingState, uint32_t channelsInUse);
// The bytes written to the clock register: 8 after an image download, 17 before a capture.
std::vector<uint8_t> ImageClockBytes(const ClockSetting& clock, int dacA, int dacB);
std::vector<uint8_t> CaptureClockBytes(const ClockSetting& clock, int dacA, int dacB, uint32_t preTrigger,
                                       const ChannelSetup& setup);
// Control register value of the run sequence.
uint8_t ControlValue(bool positionPriority, int filter);

// ---- Status ---------------------------------------------------------------------------------
// Capture state from the status flag byte; -1 when the flags carry none (bit 4 clear).
int CaptureStateFromFlags(uint8_t flags);

struct Identity {
    uint16_t firmwareVersion = 0;
    uint16_t algorithmVersion = 0;
    uint16_t versionWord = 0;
    bool configured = false;
    uint8_t identity = 0;
    uint8_t usbVersion = 0;
    uint32_t deviceId = 0;
};
Identity ParseIdentity(const uint8_t reply[kReplySize]);

struct StatusReading {
    uint8_t flags = 0;
    int captureState = -1;  // -1: the flags carry none
    bool triggered = false;
    bool passedToHost = false;  // kStatusPassedToHost
    uint8_t progressPercent = 0;
    uint8_t driverByte = 0;
    uint32_t levels = 0;
    uint32_t prevLevels = 0;
    uint32_t freqCountA = 0;
    uint32_t freqCountB = 0;
};
StatusReading ParseStatus(const uint8_t bytes[kStatusBytes]);

// ---- Capture pointers and read-back geometry --------------------------------------------------
struct CaptureInfo {
    uint32_t last = 0;
    uint32_t triggerAddress = 0;
    uint32_t writeAddress = 0;
    uint32_t offsetWord = 0;
    uint32_t fillPercent = 0;
    bool wrapped = false;
    bool triggered = false;
    bool compressed = false;
};
// doubleRate: the write address counts whole pairs (bit 0 cleared).
CaptureInfo ParseCapturePointers(const uint8_t bytes[kPointerBytes], uint32_t lastAddressClamp, bool doubleRate);
struct TriggerInfo {
    int64_t triggerWord = 0;  // t
    int64_t extra = 0;        // e
};
// The QX5200 arithmetic; doubleRate for the 200 MHz pairs.
TriggerInfo TriggerInfoFor(const CaptureInfo& info, bool doubleRate);
struct ReadWindow {
    uint32_t startWord = 0;
    uint64_t byteCount = 0;
};
ReadWindow ReadWindowFor(const CaptureInfo& info, bool doubleRate);

// ---- Sample runs and the decoders ---------------------------------------------------------------
struct ReadBack {
    const uint8_t* buffer = nullptr;
    size_t bytes = 0;
    uint32_t marker = 0;      // kRunLengthMarker when compressed
    uint32_t carrierBit = 0;  // 1 << k
    bool doubleRate = false;
    int plainTriggerBack = 2;  // plain form: trigger position = trigger word - this (QX4300: 3)
};
struct DecodeResult {
    bool ok = false;  // false: the buffer holds no sample
    int64_t triggerPosition = 0;
};
// Rebuilds runs from the read-back; t and e as TriggerInfoFor gives them.
DecodeResult DecodeReadBack(const ReadBack& readBack, const TriggerInfo& trigger, SampleRuns& runs);
// channel 31 travels in the carrier bit of a compressed sample word
inline uint32_t NormaliseSample(uint32_t word, uint32_t carrierBit)
{
    return (word & carrierBit) ? ((word & ~carrierBit) | kRunLengthMarker) : word;
}

// ---- Hardware trigger records -----------------------------------------------------------------
constexpr int kTriggerStepSize = 116;
constexpr int kStepMask = 0;
constexpr int kStepValue = 32;
constexpr int kStepValue2 = 64;
constexpr int kStepCount = 96;
constexpr int kStepCondition = 100;
constexpr int kStepThenStep = 102;
constexpr int kStepThenAction = 103;
constexpr int kStepElseStep = 104;
constexpr int kStepElseAction = 105;
constexpr int kStepProgramType = 106;
constexpr uint16_t kKindPosedge = 0x0002;
constexpr uint16_t kKindNegedge = 0x0004;
constexpr uint16_t kKindDataCount = 0x0800;
constexpr uint16_t kKindStateMachine = 0x2000;

// Hardware record byte offsets
constexpr int kHwMask = 0;
constexpr int kHwValue = 4;
constexpr int kHwValue2 = 8;
constexpr int kHwCount = 12;
constexpr int kHwCondLow = 16;
constexpr int kHwCondHigh = 17;
constexpr int kHwThenStep = 20;
constexpr int kHwThenAction = 21;
constexpr int kHwElseStep = 24;
constexpr int kHwElseAction = 25;

// Condition bytes of a hardware record. Byte 16: bits 0-2 the first comparison, bits 4-6 the
// second, bit 7 an edge record (the second comparison reads the previous sample). Byte 17:
// bit 0 the two comparisons are ANDed, bits 1-3 the comparison of the counter or timer with the
// count, bit 4 it reads the timer, bit 5 it is ANDed with the bus part (else ORed), bit 6 the
// masked channels must change.
constexpr uint8_t kHwCompareMask = 0x07;
constexpr int kHwSecondCompareShift = 4;
constexpr uint8_t kHwCondEdgeRecord = 0x80;
constexpr uint8_t kHwCondAndCompares = 0x01;
constexpr int kHwCounterShift = 1;
constexpr uint8_t kHwCondBusAndCount = 0x20;
constexpr uint8_t kHwCondChange = 0x40;
constexpr uint8_t kHwActionMask = 0x3F;  // then/else action bytes keep bits 0-5
// The step condition's bits (the 16-bit field at kStepCondition) as the packing moves them.
constexpr int kCondFirstCompareShift = 0;   // bits 0-2 -> byte 16 bits 0-2
constexpr int kCondSecondCompareShift = 3;  // bits 3-5 -> byte 16 bits 4-6
constexpr int kCondAndBit = 6;              // -> byte 17 bit 0
constexpr int kCondChangeBit = 7;           // -> byte 17 bit 6
constexpr int kCondCounterShift = 8;        // bits 8-10 -> byte 17 bits 1-3
constexpr int kCondBit11 = 11;              // the count reads the timer -> byte 17 bit 4
constexpr int kCondBit12 = 12;              // the count is ANDed with the bus -> byte 17 bit 5
constexpr int kCondSecondIsPrevious = 13;   // the second comparison reads the sample before -> byte 16 bit 7

// Packs count records of 116 bytes each into count x 32 bytes. The edge kinds (2, 4) with three
// records become one edge record; withStateMachineForms adds the one-channel state machine and
// the data-count closing step of the QX5200 family. Elsewhere a step that waits for a pattern
// followed by a step that wants the edge to the next pattern (and falls back to the waiting step)
// is packed as one edge record in the waiting step's place, which catches the edge at its sample.
std::vector<uint8_t> PackTriggerTable(const uint8_t* steps, int count, bool withStateMachineForms);

}  // namespace gen1
