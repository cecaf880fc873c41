#pragma once
// The QXK4164's register map as the driver uses it, and the pure encodings around it: the control
// word, the auxiliary control value, the channel maps of group 1, the 189-bit trigger step, the
// sample count and read-back address, and the configuration image's file name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Settings.h"
#include "TriggerStep.h"

namespace demo {

enum Register : uint16_t {
    kRegAuxControl = 0x00,
    kRegImageData = 0x04,
    kRegSecondPhaseLane0 = 0x10,  // 0x10-0x13, double-rate group 0
    kRegControlWord = 0x80,
    kRegModelCode = 0x88,
    kRegStrobe8E = 0x8E,
    kRegStrobe8F = 0x8F,  // a read gives the 200 MHz capability
    kRegGroup0Lane0 = 0x90,
    kRegGroup1Lane0 = 0x94,
    kRegTriggerStep = 0x9D,
    kRegClockOrConfig = 0xA0,
    kRegPreTrigger = 0xA4,
    kRegPostTrigger = 0xA8,
    kRegMemoryAddress = 0xC0,
    kRegWritePointer = 0xC4,
    kRegCompletion = 0xC8,
    kRegControl = 0xD0,
    kRegTriggerControl = 0xD1,
    kRegStatus = 0xD8,
};

// Transaction modes (byte 9 of the header).
enum Mode : uint8_t {
    kModeConfigStatus = 0x00,
    kModeRead = 0x02,
    kModeReadAux = 0x42,
    kModeWrite = 0x0A,
    kModeWriteAux = 0x4A,
    kModeWriteReadBack = 0x08,
    kModeWriteReadBackAux = 0x48,
};

// Status register 0xD8 bits.
constexpr uint8_t kStatusStopRequest = 0x04;
constexpr uint8_t kStatusTriggerMask = 0x03;
constexpr uint8_t kStatusTriggered = 0x01;
constexpr uint8_t kStatusDoneA = 0x08;
constexpr uint8_t kStatusDoneB = 0x10;
// Configuration control 0xA0 bit 6: the image is loaded.
constexpr uint8_t kConfigDone = 0x40;
constexpr uint32_t kWritePointerMask = 0xFFFFF;

enum class ControlPurpose { LevelsGroup0, LevelsGroup1, Arm, ReadBack, Release };
// Bank patterns written before a lane read.
constexpr uint32_t kBankLanes90_91 = 0x1F1100;
constexpr uint32_t kBankLanes92_93 = 0x1F2200;
constexpr uint32_t kBankGroup1 = 0x2FCC00;

uint32_t ThresholdCode(uint32_t millivolts);
uint32_t ControlPattern(ControlPurpose purpose, const CaptureSettings& g);
// The 3-byte register value: bits 16-20 as in v, bits 0-15 and 21 inverted, bits 22-23 zero.
uint32_t EncodeControlWord(uint32_t v);
uint32_t BankPattern(uint16_t laneRegister);

// The auxiliary control after a purpose pattern: whether the model needs one, its mask and value.
struct AuxControl {
    bool needed = false;
    uint8_t mask = 0;
    uint8_t value = 0;
};
AuxControl AuxControlFor(uint32_t modelCode, uint32_t pattern, const CaptureSettings& g);
// Step 3 of the auxiliary sequence: b OR 0x40, each masked bit k cleared when a's bit is 1.
uint8_t ApplyAuxBits(uint8_t b, uint8_t mask, uint8_t value);

// Group 1 wiring: channel 32+i is lane bit kSampleMapB[i]; kMaskMapA is its inverse.
using ChannelMap = std::array<uint8_t, 32>;
extern const ChannelMap kSampleMapB;
extern const ChannelMap kMaskMapA;
ChannelMap IdentityMap();
// Result bit i = input bit map[i].
uint32_t TranslateWord(uint32_t word, const ChannelMap& map);

// Live levels of group 0 come with bytes 1 and 2 swapped.
uint32_t SwapMiddleBytes(uint32_t w);

// One trigger step as the analyzer takes it: 189 bits, least significant first, in 26 bytes.
constexpr std::size_t kTriggerStepBits = 189;
constexpr std::size_t kTriggerStepBytes = 26;
constexpr uint32_t kTriggerStepStride = 32;  // memory address of step i = i * 32
std::array<uint8_t, kTriggerStepBytes> PackTriggerStep(const TriggerStep& step);

// Flags latched from the status register.
struct CaptureFlags {
    bool triggered = false;    // T
    bool stopRequest = false;  // B2
    bool doneA = false;        // B3
};
// The number of captured samples, never more than the sample stores hold.
uint32_t SampleCount(const CaptureSettings& s, const CaptureFlags& f, uint32_t writePointer);
// First memory address of a read-back piece starting at sample `first`.
uint32_t ReadBackAddress(uint32_t rate, uint32_t writePointer, uint32_t first, uint32_t count);

// "Hardware/QXK4164/<16 lower-case hex digits>.rbf": second identity word, then the first.
std::string ImageFileName(uint32_t firstIdentity, uint32_t secondIdentity);

}  // namespace demo
