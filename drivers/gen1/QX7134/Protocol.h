#pragma once
// The QX7134's wire formats and the arithmetic around them: the 14-byte command packet and its
// 16-byte reply, register packets, the register map, the clock record, the threshold DAC words,
// the trigger record, the pre-trigger count and the decoding of the ring of five-byte records.
// Pure functions: the command layer sends what these build, the simulator parses it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "TriggerStep.h"
#include "drivers/gen1/common/Bytes.h"
#include "drivers/gen1/common/SampleRuns.h"

namespace qx7134 {

using gen1::GetU16;
using gen1::GetU32;
using gen1::PutU16;
using gen1::PutU32;

constexpr const char* kTraceArea = "qx7134";

// Port library pipes and time-outs.
constexpr int kDevice = 0;
constexpr int kCommandPipe = 1;
constexpr int kDataPipe = 2;
constexpr unsigned kTimeoutMs = 1000;
constexpr unsigned kClosingReplyTimeoutMs = 100;

// CmdPacket14 and its reply.
constexpr int kCommandSize = 14;
constexpr int kReplySize = 16;
constexpr int kClosingReplySize = 32;
constexpr int kImagePiece = 1024;
constexpr uint8_t kCmdImageDownload = 1;
constexpr uint8_t kCmdDeviceInfo = 2;
constexpr int kInfoFirmware = 2;
constexpr int kInfoVersion = 4;
constexpr int kInfoConfigured = 8;
constexpr int kInfoPresence = 9;
constexpr int kInfoDeviceNumber = 11;
constexpr uint8_t kPresentAndUsable = 4;

// Register packets: opcode, its complement, target, u16 address, u16 count.
constexpr uint8_t kOpRegisterWrite = 0x05;
constexpr uint8_t kOpRegisterRead = 0x06;
constexpr uint8_t kOpBulkRead = 0x08;
constexpr uint8_t kTarget = 2;
constexpr int kRegisterHeader = 7;
constexpr int kRegisterReadSize = 11;
constexpr int kMaxWriteData = 9;
constexpr uint16_t kRegisterSpace = 0x800;  // ORed into every address but the plain ones

// The register map.
constexpr uint16_t kRegControl = 0x010;  // plain for writes; status (12 bytes) or flags (2) read
constexpr uint16_t kRegClock = 0x100;
constexpr uint16_t kRegLevels = 0x200;
constexpr uint16_t kRegComparators = 0x220;
constexpr uint16_t kRegTrigger = 0x300;
constexpr uint16_t kRegPreTrigger = 0x400;
constexpr uint16_t kRegPointers = 0x402;
constexpr uint16_t kRegRecords = 0x500;  // plain, bulk read
constexpr uint16_t kRegFirstRecord = 0x510;
constexpr uint16_t kRegDac = 0x600;
constexpr int kStatusBytes = 12;
constexpr int kFlagsBytes = 2;
constexpr int kLevelsBytes = 11;

// Control values.
constexpr uint8_t kControlStop = 0;
constexpr uint8_t kControlArm = 8;
constexpr uint8_t kControlStart = 4;
constexpr uint8_t kControlStartMode1 = 5;
constexpr uint8_t kControlReadOut = 2;

// Status word and read-out flags.
constexpr uint32_t kStatusTriggered = 0x02;
constexpr uint32_t kStatusRunning = 0x04;
constexpr uint8_t kFlagWrapped = 0x01;
constexpr uint8_t kFlagTriggered = 0x02;

// The ring of records.
constexpr int kRingRecords = 2048;
constexpr int kRecordBytes = 5;
constexpr uint8_t kRepeatMarker = 4;  // marker byte values from here on: a repeat record
constexpr uint8_t kClockBits = 0x03;

// Rates and images.
constexpr double kBaseRate = 1e8;
constexpr double kRate200 = 2e8;
constexpr double kRate500 = 5e8;
enum class Image { None, Mhz100, Mhz200, Mhz500 };
Image ImageFor(double rate);
const char* ImageFileName(Image image);  // "Configure100.dll" ...
// Records per sample group: 1 up to 100 MHz, 2 at 200, 4 at 500.
int RecordsPerGroup(double rate);

std::array<uint8_t, kCommandSize> CmdPacket14(uint8_t code, uint32_t first = 0, uint32_t second = 0,
                                              uint32_t third = 0);
bool ReplyAccepted(const uint8_t* reply, uint8_t code);

struct DeviceInformation {
    uint16_t firmware = 0;
    uint16_t version = 0;
    bool configured = false;
    uint8_t presence = 0;
    uint32_t deviceNumber = 0;
};
DeviceInformation ParseDeviceInformation(const uint8_t* reply);

// The address field of a register: plain registers go as they are, the rest OR 0x800.
uint16_t RegisterAddress(uint16_t reg, bool plain);
std::vector<uint8_t> RegisterReadPacket(uint8_t opcode, uint16_t address, uint16_t count);
// A write of any length as the packets that carry it, at most 9 data bytes each, each addressed
// at the register plus the data bytes the earlier packets carried.
std::vector<std::vector<uint8_t>> RegisterWritePackets(uint16_t reg, bool plain, const uint8_t* data, int length);

// {flag, low 24 bits of the divider}: divide 100 MHz by divider + 1, or run at the full rate.
std::array<uint8_t, 4> ClockRecord(double rate);

// The self-test's four switching codes.
struct Calibration {
    uint16_t aUp = 0;
    uint16_t aDown = 0;
    uint16_t bUp = 0;
    uint16_t bDown = 0;
};
static_assert(sizeof(Calibration) == 8);
uint16_t DacCode(double volts, int up, int down);
std::array<uint8_t, 4> DacRecord(float thresholdA, float thresholdB, const Calibration& calibration);

// The trigger types the analyzer offers: immediately, the edges, data and the edges with a pattern.
constexpr uint32_t kTriggerCaps = 215;

std::array<uint8_t, 16> PackTrigger(const TriggerStep* steps, int count);
// Whether the one register gives the table's trigger exactly: any sample, a value ("=") met, or
// the edge from one value to the next (a step that waits for the first value and a step that
// wants the second at the next sample). Any other table, or another comparison, would fire on
// something else once packed.
bool RegisterTakes(const TriggerStep* steps, int count);
// What the user is told of a table the register does not take, in English or in Chinese.
std::string TriggerRefusalText(bool chinese);
// Pre-trigger records for a depth and a trigger position in percent, a multiple of 4.
uint16_t PreTriggerCount(uint32_t depth, int percent);

// Where the read-out starts and what it holds, from the flags and the two pointers.
struct ReadOutPlan {
    int first = 0;                // S: the first record read
    int records = 0;              // N: records to read
    long long triggerIndex = -1;  // record index of the trigger from S, -1 none
};
ReadOutPlan PlanReadOut(uint8_t flags, int16_t triggerPointer, int16_t writePointer, int recordsPerGroup);

struct DecodedCapture {
    gen1::SampleRuns group0;         // channels 0-31
    gen1::SampleRuns group1;         // the two clock channels
    long long triggerPosition = -1;  // sample position; the end of the capture when unknown
};
// Decodes N records (5 bytes each) in groups of c: sample groups add a sample per record, a
// repeat group (after the first sample group) lengthens the last c samples; equal neighbours
// merge at the end.
DecodedCapture DecodeRecords(const uint8_t* records, int count, int recordsPerGroup, long long triggerIndex);

}  // namespace qx7134
