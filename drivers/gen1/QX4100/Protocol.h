#pragma once
// The wire protocol of the QX4100 family (builds QX4124, QX4116): 16-byte command packets with
// 16-byte replies, its register map, its hardware trigger records, and the circular 32K-sample
// memory of 3-byte samples with its read-back geometry and decoder. Pure functions only; no I/O.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/gen1/common/Bytes.h"
#include "drivers/gen1/common/ClockDivider.h"
#include "drivers/gen1/common/SampleRuns.h"

namespace qx4100 {

using gen1::GetU16;
using gen1::GetU32;
using gen1::PutU16;
using gen1::PutU32;

// ---- Pipes and packets --------------------------------------------------------------------------
// The trigger types the family offers: neither PosNeg, plug-in triggers nor the state machine,
// nor a value with an edge (PosedgePtn, NegedgePtn): its steps follow an edge of one channel by
// the level before it, and cannot also hold the other channels to a value at the edge. Nor the
// data queue: its steps read one sample with one value and cannot tell a bus that goes straight
// from one value to the next (a queue of one value is the Data trigger, of two on one channel an
// edge, both offered).
constexpr uint32_t kTriggerCaps = 0x0F17;

constexpr int kCommandPipe = 1;  // write: 16-byte packets; read: 16-byte replies
constexpr int kBulkPipe = 2;     // write: image and trigger records; read: samples and live levels
constexpr uint32_t kTimeoutMs = 1000;
constexpr int kPacketSize = 16;
constexpr int kPayloadSize = 14;
constexpr int kReplySize = 16;

// The command packet as it goes on the wire: the opcode, low byte first, then the payload.
struct CmdPacket16 {
    uint8_t opcode[2];
    uint8_t payload[kPayloadSize];
};
static_assert(sizeof(CmdPacket16) == kPacketSize);
constexpr int kReplyKept = 14;       // reply bytes 0..13 are handed on
constexpr int kReplyDataOffset = 2;  // register data and counts follow the opcode echo

constexpr int kOpSampleRead = 0xF20D;
constexpr int kOpLiveLevels = 0xF30C;
constexpr int kOpTriggerWrite = 0xF807;
constexpr int kOpRegisterRead = 0xF906;
constexpr int kOpRegisterWrite = 0xFA05;
constexpr int kOpCaptureArm = 0xFC03;
constexpr int kOpIdentify = 0xFD02;
constexpr int kOpImageDownload = 0xFE01;

struct OpcodeInfo {
    bool payload = false;
    bool reply = false;
    bool known = false;
};
OpcodeInfo InfoOf(int opcode);

constexpr uint8_t kSampleReadPayload[5] = {6, 9, 1, 1, 1};
constexpr uint8_t kArmPayload[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// ---- Registers ----------------------------------------------------------------------------------
// Register payload: byte 0 = 2; bytes 1..2 address; bytes 3..4 length; bytes 5.. data.
constexpr uint8_t kAccessRegister = 2;
constexpr int kPayloadAddress = 1;
constexpr int kPayloadLength = 3;
constexpr int kPayloadData = 5;
constexpr int kMaxRegisterData = kPayloadSize - kPayloadData;  // 9
std::vector<uint8_t> RegisterPayload(uint16_t address, uint16_t length, const uint8_t* data = nullptr,
                                     uint16_t dataLength = 0);

constexpr uint16_t kRegRunControl = 0x0080;    // write 1: start sequence 1, 0, 2; 0 stops. read 1: trigger flags
constexpr uint16_t kRegStatus = 0x0480;        // read 2: flags, progress
constexpr uint16_t kRegCaptureSetup = 0x0483;  // write 9: configuration byte, divider, pre-trigger count
constexpr uint16_t kRegPointers = 0x0488;      // read 12: trigger offset, trigger address, write address
constexpr uint16_t kTriggerRamAddress = 0x0600;

constexpr uint8_t kRunStart = 2;
constexpr uint8_t kTrigFlagWrapped = 0x04;
constexpr uint8_t kTrigFlagTriggered = 0x08;
constexpr uint8_t kStatusBusy = 0x01;  // capture state 3; the analyzer is identified again after it
constexpr uint8_t kStatusRunning = 0x02;
constexpr uint8_t kStatusTriggered = 0x08;
constexpr uint8_t kStatusPassedToHost = 0x20;  // handed on as DeviceStatus byte 8

constexpr uint8_t kConfigDivided = 0x01;
constexpr uint8_t kConfigFilter1 = 0x04;
constexpr uint8_t kConfigFilter2 = 0x08;

// ---- Identification -------------------------------------------------------------------------------
constexpr int kIdentityStatusOffset = 8;  // 1: configured
constexpr int kIdentityByteOffset = 9;
constexpr int kIdentityDeviceIdOffset = 11;
constexpr uint8_t kIdentityConfigured = 1;

struct Identity {
    uint16_t versionWord = 0;      // bytes 0..1
    uint16_t firmwareVersion = 0;  // bytes 2..3 (also the algorithm version)
    uint16_t usbVersion = 0;       // bytes 4..5
    bool configured = false;
    uint8_t identity = 0;
    uint32_t deviceId = 0;
};
Identity ParseIdentity(const uint8_t reply[kReplySize]);

// ---- Builds ---------------------------------------------------------------------------------------
struct ModelFacts {
    const char* name;
    uint8_t identities[3];  // reply byte 9 values of this build (0: unused slot)
    uint32_t sampleMask;    // 24 or 16 channels
    int pods;
    const char* image;  // "Configure4124.dll"
    int blobTag;
};
extern const ModelFacts kModels[2];
const ModelFacts* FindModel(const char* name);
bool IdentityMatches(const ModelFacts& model, uint8_t identity);

// ---- Settings record ----------------------------------------------------------------------------
struct CaptureSettings {
    int32_t TriggerPercent = 10;
    float Rate = 1e8f;
    uint32_t Depth = 0x8000;
    int32_t ClockMode = 0;  // kept; no effect on this hardware
    int32_t Unused[2] = {0, 0};
    int32_t DacA = 2034;
    float ThresholdA = 1.7f;
    int32_t DacB = 2034;
    float ThresholdB = 1.7f;
    int32_t Filter = 0;
    int32_t Reserved[7] = {0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(CaptureSettings) == 72);
static_assert(offsetof(CaptureSettings, DacA) == 24 && offsetof(CaptureSettings, Filter) == 40);

constexpr uint32_t kMemorySamples = 0x8000;
constexpr uint32_t kLastAddress = kMemorySamples - 1;
constexpr int kBytesPerSample = 3;
constexpr uint32_t kReadBufferBytes = 0x20000;
constexpr uint32_t kMaxImageBytes = 0x20000;
constexpr uint32_t kChunk = 512;
constexpr int kMaxTriggerRecords = 16;
constexpr int kHardwareRecordSize = 32;
constexpr double kBaseRate = 1e8;
constexpr uint32_t kMaxDivider = 0xFFFFFFFF;  // the capture set-up's 32-bit divider field
constexpr double kRateTolerance = 1e-6;

// Rate above 0 and at most 1e8, TriggerPercent 1..99, Depth at most 0x8000, ClockMode at most 3.
bool Validate(const CaptureSettings& settings);
// Validate, and the fields a document could hold out of range (filter, DAC codes, thresholds).
bool InRange(const CaptureSettings& settings);
uint8_t ConfigurationByte(const CaptureSettings& settings);
uint32_t Divider(const CaptureSettings& settings);
uint32_t PreTriggerCount(const CaptureSettings& settings);
// The 9 bytes of the capture set-up register.
std::vector<uint8_t> CaptureSetupBytes(const CaptureSettings& settings);

// ---- Status ---------------------------------------------------------------------------------------
int CaptureStateFromFlags(uint8_t flags);  // 3 busy, 1 running, else 2
// Live levels: OR and AND of the whole 3-byte samples among the first n bytes.
struct LiveLevels {
    uint32_t any = 0;
    uint32_t all = 0;
};
LiveLevels ParseLiveLevels(const uint8_t* bytes, uint32_t validBytes);

// ---- Read-back --------------------------------------------------------------------------------------
struct Pointers {
    uint32_t triggerOffset = 0;
    uint32_t triggerAddress = 0;
    uint32_t writeAddress = 0;
};
Pointers ParsePointers(const uint8_t bytes[12]);
struct ReadGeometry {
    int64_t triggerPosition = 0;
    uint32_t startSample = 0;
    uint64_t length = 0;  // bytes of samples
};
// c: the bytes the analyzer sent.
ReadGeometry GeometryFor(bool triggered, bool wrapped, const Pointers& p, uint32_t c);
// Rebuilds runs from the circular memory: from the start sample to the end of length, then from
// 0 up to the start. False (runs untouched) for a buffer it must not read.
bool DecodeSamples(const uint8_t* buffer, size_t capacity, uint64_t length, uint32_t start, uint32_t sampleMask,
                   gen1::SampleRuns& runs);

// ---- Hardware trigger records ---------------------------------------------------------------------
constexpr uint8_t kM2[4] = {0, 2, 3, 1};              // the host's action codes to the hardware's
constexpr uint8_t kM3[8] = {0, 0, 3, 1, 2, 4, 5, 6};  // the host's comparison codes to the hardware's
constexpr int kHwThenStep = 0;
constexpr int kHwElseStep = 1;
constexpr int kHwThenAction = 2;
constexpr int kHwElseAction = 3;
constexpr int kHwMask = 4;
constexpr int kHwValue = 8;
constexpr int kHwCompare = 12;
constexpr int kHwCount = 13;
constexpr int kHwCompare2 = 17;
constexpr int kHwNotBit11 = 0x08;
constexpr int kHwNotBit12 = 0x10;
constexpr int kHostStepSize = 116;  // the host's TriggerStep
constexpr int kMaxHostSteps = 256;  // the host's table

// Why a trigger table cannot go to the analyzer as the program means it.
enum class TriggerRefusal {
    None,
    TooManyRecords,    // more records than the trigger memory's 16
    Edge,              // an edge that no chain of records waits for exactly
    SecondComparison,  // a range: the records compare with one value only
    SampleBefore,      // a step that reads the sample before as well: the records read one sample
    DataQueue,         // the page's data queue of two values or more, whatever its steps are refused for
};

// The records hold no previous sample and no second value, and each sample runs one record. An
// edge step waits on itself (or, on one channel, on a step that waits for the other level); it
// becomes a chain that knows the sample before the edge from the branch that entered it:
//   edge to a value V:        [wait "!= V" -> edge, else wait;]  edge "== V" -> then, else edge
//   any change of a channel:  [first "high" -> high, else low;]  low "high" -> then, else low;
//                                                                high "low" -> then, else high
// The bracketed record is made only where the program enters the step not knowing the sample
// before (at the start, or after the edge itself). An edge entered by a branch that does not tell
// that sample (the I2C START: after "SCL and SDA high" a third outcome, "SCL low", would need a
// record of its own at the same sample), and any second comparison, are refused: records for them
// would fire where the program does not.
struct TriggerPlan {
    std::vector<uint8_t> records;  // count x 32 bytes for the analyzer; empty when refused
    int count = 0;                 // the analyzer's records (an edge takes two or three)
    TriggerRefusal refusal = TriggerRefusal::None;
};
TriggerPlan PlanTriggerTable(const uint8_t* steps, int count);
// The packed records, empty when the table is refused (PlanTriggerTable says why).
std::vector<uint8_t> PackTriggerTable(const uint8_t* steps, int count);
// What the user is told of a refusal, in English or in Chinese.
std::string RefusalText(const TriggerPlan& plan, const char* model, bool chinese);

// ---- Older capture record (imported by a settings load) ----------------------------------------------
constexpr int kLegacySettingsOffset = 132;  // Filter, TriggerPercent, Rate
constexpr int kLegacySamplesOffset1 = 132 + 44;
constexpr int kLegacySamplesOffset2 = 132 + 300;
constexpr int kLegacySampleHeader = 16;  // two words and the 64-bit sample count

}  // namespace qx4100
