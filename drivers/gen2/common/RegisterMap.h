#pragma once
// The analyzer's register map and the register-level arithmetic both second-generation drivers
// share: threshold DAC codes, sampling words, TRIGINFO, the compression channel, the read window
// after a capture, the FPGA image choice and the decoding of the live status words.
#include <array>
#include <cstdint>
#include <string>

#include "CaptureSettings.h"
#include "DeviceRecords.h"

namespace gen2 {

inline constexpr uint32_t REG_DAC_PORT = 0x00000004;
inline constexpr uint32_t REG_DATA_AREA1 = 0x00036000;
inline constexpr uint32_t REG_DATA_AREA2 = 0x0003A000;
inline constexpr uint32_t kDataAreaBytes = 16384;  // each of the two data areas
inline constexpr uint32_t REG_DEVICE_STATUS = 0x82000000;
inline constexpr uint32_t REG_CTRL_STATUS = 0x82000030;
inline constexpr uint32_t REG_SAMPLE_MODULE = 0x82001000;
inline constexpr uint32_t REG_TRIG_PROGRAM = 0x82001400;
inline constexpr uint32_t REG_TRIG_PROGRAM_MEMORY = 0x82001404;
inline constexpr uint32_t REG_PROTO_TRIG = 0x82001440;
inline constexpr uint32_t REG_PROTO_PATTERN = 0x82001444;
inline constexpr uint32_t REG_PROTO_PARAMS = 0x82001448;
inline constexpr uint32_t REG_TRIGINFO = 0x82001800;
inline constexpr uint32_t REG_DATA_SAMPLE = 0x82001C00;
inline constexpr uint32_t REG_SAMPLE_MEMORY = 0x82002000;

inline constexpr uint32_t kStatusWords = 15;  // REG_DEVICE_STATUS, 60 bytes

// REG_CTRL_STATUS bits.
inline constexpr uint32_t kCtrlReset = 1u << 0;
inline constexpr uint32_t kCtrlRunning = 1u << 1;
inline constexpr uint32_t kCtrlPositionPriority = 1u << 2;
inline constexpr uint32_t kCtrlTriggered = 1u << 3;
inline constexpr uint32_t kCtrlWrapped = 1u << 4;

inline constexpr uint8_t kDacChannelPodA = 24;  // channels 0-15
inline constexpr uint8_t kDacChannelPodB = 25;  // channels 16-31

uint16_t DacCodeK8322A(double volts);
uint16_t DacCodeQX8351(float volts);
// The five bytes written to the DAC port: {0x1E, 0x03, channel, code >> 4, (code & 0x0F) << 4}.
std::array<uint8_t, 5> DacBytes(uint8_t channel, uint16_t code);

// Clock divider words. Rates that are not positive finite numbers (an external clock reports 0)
// give 0, as the external clock does, instead of an infinite quotient turned into an integer.
uint32_t DividerWordK8322A(double rate);
uint32_t DividerWordQX8351(float rate);

using SampleModuleWords = std::array<uint32_t, 5>;
SampleModuleWords SampleModuleK8322A(const K8322ASettings& s, uint32_t busMask);
SampleModuleWords SampleModuleQX8351(const QX8351Settings& s, uint32_t busMask);

using TrigInfo = std::array<uint32_t, 7>;
uint32_t PreTriggerCount(uint32_t depth, int percent);
uint32_t CompressionChannelK8322A(uint32_t busMask, int channelMode);
// 0 and compression switched off in the settings when every channel is in a bus.
uint32_t CompressionChannelQX8351(uint32_t busMask, QX8351Settings& s);
TrigInfo TrigInfoK8322A(const K8322ASettings& s, uint32_t busMask);
TrigInfo TrigInfoQX8351(QX8351Settings& s, uint32_t busMask);

// The window of sample memory to read after a capture.
struct ReadWindow {
    uint32_t startWord = 0;
    uint32_t wordCount = 0;
    uint32_t triggerWord = 0;  // relative to startWord
};
// flags: the control word; info: TRIGINFO as read back. depth: the memory size in words.
ReadWindow ComputeReadWindow(uint32_t flags, const TrigInfo& info, uint32_t depth);

// FPGA images.
std::string ImageNameK8322A(const K8322ASettings& s);  // "QXK8322A_n.DLL"
std::string ImageNameQX8351(const QX8351Settings& s);  // "Hardware\QXK8321\QXK8321_n.dll"

// Live status words (REG_DEVICE_STATUS) into the host's record.
struct LiveStatusOptions {
    bool k8322a = true;       // else QX8351
    int freqMeterSource = 0;  // QXK8322A: 1 takes the second counter pair
    int channelMode = 0;      // QXK8322A: byte 84
    double rate = 0;          // QX8351: byte 9 above 600 MHz
    uint32_t depth = 0;       // for the progress
    int triggerPercent = 10;
};
void FillLiveStatus(DeviceStatus& status, const uint32_t words[kStatusWords], const LiveStatusOptions& o);
BYTE CaptureStateFromControl(uint32_t control);
// Percent of the post-trigger part done; 0 when the settings leave no post-trigger part.
BYTE CaptureProgress(uint32_t remaining, uint32_t depth, int triggerPercent, bool k8322a);

// The pod description both drivers give the host.
void FillPodInfo(DeviceInfo& info, const char* model);
// Versions and device identifier from a CMD_READ_STATUS reply.
void FillVersions(DeviceInfo& info, const uint8_t* reply, bool k8322a);
// The one default bus: "MyBus0", channels 0-15, flag 1.
void FillDefaultBus(DeviceBus& bus);
uint32_t CombineBusMasks(const DeviceBus* buses, int count, bool skipBandwidthLimit);

}  // namespace gen2
