#pragma once
// The records that drivers and the program exchange through ILogicDevice. They cross the library
// boundary byte for byte: little-endian, no padding but the reserved fields shown, every offset
// checked below. Channel sets are ChannelMask.
#include <cstddef>

#include "ChannelMask.h"
#include "platform/core/Types.h"

inline constexpr int kRecordNameSize = 256;  // name fields: 255 characters and the zero
inline constexpr int kMaxPods = 8;
inline constexpr int kMaxDeviceBuses = 256;   // the buffer the program hands VLI_GetBusList
inline constexpr int kChannelsPerGroup = 32;  // channels of one CGetData
inline constexpr int kMaxChannelGroups = ChannelMask::kWords;

// One probe group of the analyzer, 272 bytes.
struct PodInfo {
    char Name[kRecordNameSize];  // shown to the user ("PODA", "Pod A")
    COLORREF Color;              // RGB in the low 24 bits, red lowest
    int FirstChannel;
    int LastChannel;  // inclusive
    int Enabled;      // as the driver sets it; the program copies the record whole
};

static_assert(sizeof(PodInfo) == 272);
static_assert(offsetof(PodInfo, Name) == 0);
static_assert(offsetof(PodInfo, Color) == 256);
static_assert(offsetof(PodInfo, FirstChannel) == 260);
static_assert(offsetof(PodInfo, LastChannel) == 264);
static_assert(offsetof(PodInfo, Enabled) == 268);

inline constexpr int kDeviceSerialSize = 255;
inline constexpr int kDeviceModelSize = 257;
inline constexpr int kDeviceFlagTrigString = 0x1;  // Flags bit 0: VLI_SetTrigString is accepted

// What VLI_GetDevInf fills, 2708 bytes. The program zeroes its copy once and relies on the driver
// to write every field it reads.
struct DeviceInfo {
    WORD VersionWord;                      // the driver's own; not read by the program
    WORD FirmwareVersion;                  // shown "%x.%x": high byte, low byte
    WORD UsbVersion;                       // USB protocol version, shown "%x.%x": value >> 4, value & 0xF
    WORD AlgorithmVersion;                 // shown "%x.%02x": high byte, low byte
    char SerialNumber[kDeviceSerialSize];  // zero-terminated
    char ModelName[kDeviceModelSize];      // zero-terminated, e.g. "QX5532"
    int PodCount;                          // valid entries of Pods, 1 to 8
    PodInfo Pods[kMaxPods];                // in channel order
    int DriverValue;                       // the driver's own; not read by the program
    int Flags;                             // kDeviceFlagTrigString; other bits 0
};

static_assert(sizeof(DeviceInfo) == 2708);
static_assert(offsetof(DeviceInfo, VersionWord) == 0);
static_assert(offsetof(DeviceInfo, FirmwareVersion) == 2);
static_assert(offsetof(DeviceInfo, UsbVersion) == 4);
static_assert(offsetof(DeviceInfo, AlgorithmVersion) == 6);
static_assert(offsetof(DeviceInfo, SerialNumber) == 8);
static_assert(offsetof(DeviceInfo, ModelName) == 263);
static_assert(offsetof(DeviceInfo, PodCount) == 520);
static_assert(offsetof(DeviceInfo, Pods) == 524);
static_assert(offsetof(DeviceInfo, DriverValue) == 2700);
static_assert(offsetof(DeviceInfo, Flags) == 2704);

// DeviceStatus::State
enum DeviceState : BYTE {
    kDeviceOffline = 0,       // no analyzer present
    kDeviceUnconfigured = 1,  // present; VLI_Configure brings it to ready
    kDeviceReady = 2,
};
// DeviceStatus::CaptureState: 2 when no capture runs (the last one completed or none was
// started); 1 or 3 while one runs.
inline constexpr BYTE kCaptureRunning = 1;
inline constexpr BYTE kCaptureIdle = 2;
inline constexpr BYTE kCaptureRunningAlt = 3;

// What VLI_GetDevStatus fills, 88 bytes. The program reads every named field after each call, so a
// driver writes all of them each time.
struct DeviceStatus {
    BYTE State;         // DeviceState
    BYTE CaptureState;  // kCaptureIdle, or kCaptureRunning / kCaptureRunningAlt
    BYTE Triggered;     // nonzero once the running capture's trigger has fired
    BYTE Reserved3;
    BYTE DriverByte4;  // the driver's own; not read by the program
    BYTE Reserved5;
    BYTE Progress;  // percent of the running capture done
    BYTE Reserved7;
    BYTE DriverByte8;  // the driver's own
    BYTE DriverByte9;  // the driver's own
    BYTE Reserved10[2];
    ChannelMask Levels;      // the present logic level of every channel
    ChannelMask PrevLevels;  // the levels as reported by the previous call
    DWORD FreqCountA;        // frequency-meter readings, in units of 10 Hz
    DWORD FreqCountB;
    BYTE PodMask;  // bit j: pod j usable in the present channel mode; 0: every pod usable
    BYTE Reserved85[3];
};

static_assert(sizeof(DeviceStatus) == 88);
static_assert(offsetof(DeviceStatus, State) == 0);
static_assert(offsetof(DeviceStatus, CaptureState) == 1);
static_assert(offsetof(DeviceStatus, Triggered) == 2);
static_assert(offsetof(DeviceStatus, DriverByte4) == 4);
static_assert(offsetof(DeviceStatus, Progress) == 6);
static_assert(offsetof(DeviceStatus, DriverByte8) == 8);
static_assert(offsetof(DeviceStatus, DriverByte9) == 9);
static_assert(offsetof(DeviceStatus, Levels) == 12);
static_assert(offsetof(DeviceStatus, PrevLevels) == 44);
static_assert(offsetof(DeviceStatus, FreqCountA) == 76);
static_assert(offsetof(DeviceStatus, FreqCountB) == 80);
static_assert(offsetof(DeviceStatus, PodMask) == 84);

// One bus as the device sees it, 292 bytes; arrays of them are contiguous.
struct DeviceBus {
    char Name[kRecordNameSize];  // zero-terminated
    ChannelMask Mask;
    int Flag;  // drivers return 1; the program passes its bus definition's flag
};

static_assert(sizeof(DeviceBus) == 292);
static_assert(offsetof(DeviceBus, Name) == 0);
static_assert(offsetof(DeviceBus, Mask) == 256);
static_assert(offsetof(DeviceBus, Flag) == 288);

// The device's channel count: LastChannel of the last valid pod plus 1. A record whose PodCount or
// last channel is out of range (it comes from a driver) gives 0 instead of an unusable count.
inline int DeviceChannelCount(const DeviceInfo& info)
{
    if (info.PodCount < 1 || info.PodCount > kMaxPods) return 0;
    const int last = info.Pods[info.PodCount - 1].LastChannel;
    if (last < 0 || last >= static_cast<int>(ChannelMask::kChannels)) return 0;
    return last + 1;
}

// Groups of 32 channels (one CGetData each) that hold channelCount channels.
constexpr int ChannelGroupCount(int channelCount)
{
    if (channelCount <= 0) return 0;
    const int groups = (channelCount + kChannelsPerGroup - 1) / kChannelsPerGroup;
    return groups < kMaxChannelGroups ? groups : kMaxChannelGroups;
}
