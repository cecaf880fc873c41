#pragma once
// What the simulated QX7134 understands on the wire, stated here for the simulator alone: the
// 14-byte command packet and its reply, register packets, the register map, control values,
// status flags and the ring of five-byte records.
#include <cstdint>

#include "blocks/LittleEndian.h"

namespace vynsim::qx7134wire {

inline constexpr char kInterfaceGuid[] = "{77F49320-16EF-11D2-AD51-006097B514DD}";

// The command packet: code, its complement, three u32 words; its reply is 16 bytes.
inline constexpr int kCommandSize = 14;
inline constexpr int kReplySize = 16;
inline constexpr int kClosingReplySize = 32;  // after an image
inline constexpr uint8_t kCmdImageDownload = 1;
inline constexpr uint8_t kCmdDeviceInfo = 2;
// Device information reply: firmware word at 2, version at 4, configured at 8, presence at 9
// (4: present and usable), the device number at 11.
inline constexpr int kInfoFirmware = 2;
inline constexpr int kInfoVersion = 4;
inline constexpr int kInfoConfigured = 8;
inline constexpr int kInfoPresence = 9;
inline constexpr int kInfoDeviceNumber = 11;
inline constexpr uint8_t kPresentAndUsable = 4;

// Register packets: opcode, its complement, target 2, u16 address, u16 count, data (at most 9).
inline constexpr uint8_t kOpRegisterWrite = 0x05;
inline constexpr uint8_t kOpRegisterRead = 0x06;
inline constexpr uint8_t kOpBulkRead = 0x08;
inline constexpr uint8_t kTarget = 2;
inline constexpr int kRegisterHeader = 7;
inline constexpr int kMaxWriteData = 9;
inline constexpr uint16_t kRegisterSpace = 0x800;  // set in every address but the plain ones

inline constexpr uint16_t kRegControl = 0x010;
inline constexpr uint16_t kRegClock = 0x100;
inline constexpr uint16_t kRegLevels = 0x200;
inline constexpr uint16_t kRegComparators = 0x220;
inline constexpr uint16_t kRegTrigger = 0x300;
inline constexpr uint16_t kRegPreTrigger = 0x400;
inline constexpr uint16_t kRegPointers = 0x402;
inline constexpr uint16_t kRegRecords = 0x500;
inline constexpr uint16_t kRegFirstRecord = 0x510;
inline constexpr uint16_t kRegDac = 0x600;
inline constexpr int kStatusBytes = 12;
inline constexpr int kFlagsBytes = 2;
inline constexpr int kLevelsBytes = 11;

inline constexpr uint8_t kControlStop = 0;
inline constexpr uint8_t kControlArm = 8;
inline constexpr uint8_t kControlStart = 4;
inline constexpr uint8_t kControlStartMode1 = 5;

inline constexpr uint32_t kStatusTriggered = 0x02;
inline constexpr uint32_t kStatusRunning = 0x04;
inline constexpr uint8_t kFlagWrapped = 0x01;
inline constexpr uint8_t kFlagTriggered = 0x02;

// The ring of records: 2048 records of five bytes (a 32-bit value, a marker byte whose low two
// bits are the clock channels; markers from 4 on make a repeat record).
inline constexpr int kRingRecords = 2048;
inline constexpr int kRecordBytes = 5;
inline constexpr uint8_t kRepeatMarker = 4;
inline constexpr uint8_t kClockBits = 0x03;

// The images the simulator tells apart by their "rate=" tag.
enum class Image { None, Mhz100, Mhz200, Mhz500 };

// The comparator switching codes of the simulated pods: A and B going up and going down.
struct SwitchingCodes {
    uint16_t aUp = 0;
    uint16_t aDown = 0;
    uint16_t bUp = 0;
    uint16_t bDown = 0;
};

}  // namespace vynsim::qx7134wire
