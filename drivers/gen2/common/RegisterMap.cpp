/*
 * Translates settings into the words the analyzer's registers take, and the words read back into
 * the host's records. It performs no device access: callers pass in settings, masks and raw words
 * and transfer the results themselves. The two models have separate functions where their
 * rounding, channel choice or encoding differ, so a change to one should not be copied to the
 * other unchecked. TrigInfoQX8351 can also modify the settings it is given.
 */
#include "RegisterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CmdProtocol.h"

namespace gen2 {

// The code falls as the voltage rises: 1.5 V gives 1908 and 10 V gives 262. Below about -9.8 V the
// result would pass 4095, so the clamp takes effect within the range the threshold box allows.
uint16_t DacCodeK8322A(double volts)
{
    double code = 1908.0 - (volts - 1.5) * 193.53;
    code = std::clamp(code, 0.0, 4095.0);
    return static_cast<uint16_t>(code);
}

uint16_t DacCodeQX8351(float volts)
{
    const float code = 2023.0f - (volts - 1.5f) * 77.9412f;
    // Voltages of -10 to +10 V keep the code within 1360 to 2919; the clamp keeps others sane.
    const auto truncated = static_cast<uint16_t>(static_cast<int32_t>(std::clamp(code, 0.0f, 65535.0f)));
    // The first clamp makes the conversion to 16 bits well defined; this one then limits the code
    // to the 12 bits that DacBytes can pack.
    return std::min<uint16_t>(truncated, 4095);
}

std::array<uint8_t, 5> DacBytes(uint8_t channel, uint16_t code)
{
    // The 12-bit code is left-aligned over the last two bytes: 1908 is 0x774 and becomes 0x77,
    // 0x40.
    return {0x1E, 0x03, channel, static_cast<uint8_t>(code >> 4), static_cast<uint8_t>((code & 0x0F) << 4)};
}

uint32_t DividerWordK8322A(double rate)
{
    if (!std::isfinite(rate) || rate <= 0.0 || rate > 200000000.0) return 0;
    // Rounding up means the divided rate never exceeds the requested one: 60 MHz gives 3.33, hence
    // 4 steps and the word 0x80000003.
    const double steps = std::ceil(200000000.0 / rate);
    // The word holds steps - 1 in its low 31 bits, so 2^31 steps is the most that fits; slower
    // rates saturate with all bits set.
    if (steps > 2147483648.0) return 0x7FFFFFFFu | 0x80000000u;
    return (static_cast<uint32_t>(steps) - 1) | 0x80000000u;
}

uint32_t DividerWordQX8351(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f || rate >= 200000000.1f) return 0;
    // This model rounds down where the other rounds up: 60 MHz gives 3 and the word 0x80000002. A
    // quotient of 1, as for 150 MHz, yields 0 and not a divider word with bit 31 set.
    const double n = std::trunc(200000000.1 / static_cast<double>(rate));
    if (n <= 1.0) return 0;
    if (n > 2147483648.0) return 0xFFFFFFFFu;
    return (static_cast<uint32_t>(n) - 1) | 0x80000000u;
}

SampleModuleWords SampleModuleK8322A(const K8322ASettings& s, uint32_t busMask)
{
    SampleModuleWords w{};
    // With an external clock only the edge code and the bus mask are filled; filters and divider
    // stay 0 whatever the settings say.
    const bool external = s.ClockSource == 1;
    if (external) w[0] = s.ClockEdge == 0 ? 4 : s.ClockEdge == 1 ? 0 : 8;
    w[1] = busMask;
    w[2] = (!external && s.ChannelFilter) ? 0xFFFFFFFFu : 0;
    w[3] = external ? 0 : DividerWordK8322A(s.Rate);
    w[4] = external ? 0 : (s.BusFilter ? 1u : 0u);
    return w;
}

SampleModuleWords SampleModuleQX8351(const QX8351Settings& s, uint32_t busMask)
{
    SampleModuleWords w{};
    const bool external = s.ClockSource == 1;
    if (external) w[0] = s.ClockEdge == 0 ? 4 : 0;
    w[1] = busMask;
    w[2] = (!external && s.ChannelFilter) ? 0xFFFFFFFFu : 0;
    w[3] = external ? 0 : DividerWordQX8351(s.Rate);
    w[4] = external ? 0 : static_cast<uint32_t>(s.BusFilter);
    return w;
}

uint32_t PreTriggerCount(uint32_t depth, int percent)
{
    // The product is formed in 64 bits because depth times percent can exceed 32: 67108864 words
    // at 90 percent is about 6.04 billion before the division.
    return static_cast<uint32_t>(uint64_t(depth) * static_cast<uint32_t>(percent) / 100u);
}

uint32_t CompressionChannelK8322A(uint32_t busMask, int channelMode)
{
    uint32_t used = busMask;
    // In channel mode 1 the upper 16 channels count as taken, so with a bus mask of 0xFF the
    // search from the top stops at channel 15 and returns 0x8000.
    if (channelMode == 1) used |= 0xFFFF0000u;
    for (int c = 31; c >= 0; --c) {
        if (!(used & (1u << c))) return 1u << c;
    }
    // With no free channel, channel 31 is used although it is taken; unlike the QX8351,
    // compression stays on.
    return 1u << 31;
}

uint32_t CompressionChannelQX8351(uint32_t busMask, QX8351Settings& s)
{
    if (s.ClockSource == 1) return 1;
    // The search runs from the lowest channel up: a bus on channels 0-15 gives channel 16, or
    // 0x10000.
    for (int c = 0; c < 32; ++c) {
        if (!(busMask & (1u << c))) return 1u << c;
    }
    s.Compressed = 0;
    return 0;
}

TrigInfo TrigInfoK8322A(const K8322ASettings& s, uint32_t busMask)
{
    TrigInfo t{};
    t[0] = PreTriggerCount(s.Depth, s.TriggerPercent);
    t[1] = s.Depth - 1;
    t[5] = s.Compressed ? CompressionChannelK8322A(busMask, s.ChannelMode) : 0;
    t[6] = s.Compressed ? 1 : 0;
    return t;
}

TrigInfo TrigInfoQX8351(QX8351Settings& s, uint32_t busMask)
{
    TrigInfo t{};
    t[0] = PreTriggerCount(static_cast<uint32_t>(s.Depth), s.TriggerPercent);
    t[1] = static_cast<uint32_t>(s.Depth) - 1;
    t[5] = s.Compressed ? CompressionChannelQX8351(busMask, s) : 0;
    // This must follow the line for t[5], since CompressionChannelQX8351 may have just cleared
    // s.Compressed; the words would otherwise announce compression without a channel.
    t[6] = static_cast<uint32_t>(s.Compressed);
    return t;
}

ReadWindow ComputeReadWindow(uint32_t flags, const TrigInfo& info, uint32_t depth)
{
    ReadWindow w;
    // Widening before adding 1 keeps an info[1] of 0xFFFFFFFF from becoming a zero modulus.
    const uint64_t memory = uint64_t(info[1]) + 1;  // words of sample memory
    const uint64_t writePointer = info[4];
    const uint64_t triggerAddress = info[2];
    if ((flags & kCtrlWrapped) && (flags & kCtrlTriggered)) {
        w.startWord = static_cast<uint32_t>((writePointer + 4) % memory);
        w.wordCount = static_cast<uint32_t>(memory);
        // The trigger address is made relative to the start, and adding twice the memory size
        // keeps the unsigned difference from going below zero. With 1024 words, write pointer 100
        // and trigger at 50, the start is 104 and the trigger word 970; 104 + 970 wraps back to
        // 50.
        w.triggerWord = static_cast<uint32_t>((triggerAddress + memory * 2 - writePointer - 4) % memory);
    } else if (flags & kCtrlWrapped) {
        w.startWord = static_cast<uint32_t>((writePointer + 4) % memory);
        w.wordCount = static_cast<uint32_t>(memory);
    } else {
        // Without a wrap the data begins at word 0, so the trigger address needs no shift; the
        // count is capped at the memory size.
        w.wordCount = static_cast<uint32_t>(std::min<uint64_t>(writePointer + 4, memory));
        w.triggerWord = (flags & kCtrlTriggered) ? info[2] : 0;
    }
    w.wordCount = std::min(w.wordCount, depth);
    return w;
}

std::string ImageNameK8322A(const K8322ASettings& s)
{
    // The channel mode decides first, then the external clock, then the rate; in mode 0 exactly
    // 200 MHz still selects image 2. The number stays 0 when no case applies, such as mode 0 with
    // an internal clock and a rate of 0.
    int n = 0;
    if (s.ChannelMode == 1)
        n = 4;
    else if (s.ChannelMode == 2)
        n = 5;
    else if (s.ChannelMode == 0 && s.ClockSource == 1)
        n = 3;
    else if (s.ChannelMode == 0 && s.Rate > 200000000.0)
        n = 1;
    else if (s.ChannelMode == 0 && s.Rate > 0.0)
        n = 2;
    return "QXK8322A_" + std::to_string(n) + ".DLL";
}

std::string ImageNameQX8351(const QX8351Settings& s)
{
    return s.ClockSource == 1 ? "Hardware\\QXK8321\\QXK8321_2.dll" : "Hardware\\QXK8321\\QXK8321_1.dll";
}

BYTE CaptureStateFromControl(uint32_t control)
{
    // The reset bit is tested first, so a control word with both bits set reports 3, not running.
    if (control & kCtrlReset) return 3;
    if (control & kCtrlRunning) return kCaptureRunning;
    return kCaptureIdle;
}

BYTE CaptureProgress(uint32_t remaining, uint32_t depth, int triggerPercent, bool k8322a)
{
    double progress = 0;
    if (k8322a) {
        const double postTrigger = (100 - triggerPercent) * 0.01 * depth;
        if (postTrigger <= 0) return 0;
        // Here the final percentage is truncated, while the other branch truncates the quotient
        // before subtracting. With depth 1000, trigger at 10 percent and 899 words remaining, this
        // gives 0 and the other 1.
        progress = std::trunc(100.0 - remaining * 100.0 / postTrigger);
    } else {
        const int64_t postTrigger = int64_t(100 - triggerPercent) * depth / 100;
        if (postTrigger <= 0) return 0;
        progress = static_cast<double>(100 - int64_t(remaining) * 100 / postTrigger);
    }
    // More words remaining than the post-trigger part holds would give a negative value, which the
    // clamp turns into 0.
    return static_cast<BYTE>(std::clamp(progress, 0.0, 100.0));
}

void FillLiveStatus(DeviceStatus& status, const uint32_t words[kStatusWords], const LiveStatusOptions& o)
{
    // Both masks are cleared whole because only their first word is filled below.
    status.Levels = ChannelMask{};
    status.PrevLevels = ChannelMask{};
    status.Levels.Words[0] = words[8];
    status.PrevLevels.Words[0] = words[9];
    const bool second = o.k8322a && o.freqMeterSource == 1;
    status.FreqCountA = words[second ? 2 : 0];
    status.FreqCountB = words[second ? 3 : 1];
    status.Triggered = (words[12] & kCtrlTriggered) ? (o.k8322a ? 1 : 8) : 0;
    status.DriverByte4 = o.k8322a ? static_cast<BYTE>(words[13] & 0xFF) : 0;
    status.Reserved5 = o.k8322a ? static_cast<BYTE>((words[13] >> 8) & 0xFF) : 0;
    status.DriverByte9 = (!o.k8322a && o.rate > 600000000.0) ? 1 : 0;
    status.DriverByte8 = 1;
    status.Progress = CaptureProgress(words[14], o.depth, o.triggerPercent, o.k8322a);
    status.CaptureState = CaptureStateFromControl(words[12]);
    // For the QX8351 PodMask keeps whatever the caller had in the record.
    if (o.k8322a) status.PodMask = o.channelMode == 1 ? 1 : 3;
}

void FillPodInfo(DeviceInfo& info, const char* model)
{
    info.PodCount = 2;
    std::snprintf(info.Pods[0].Name, sizeof info.Pods[0].Name, "PODA");
    info.Pods[0].Color = 0x0000225C;
    info.Pods[0].FirstChannel = 0;
    info.Pods[0].LastChannel = 15;
    info.Pods[0].Enabled = 1;
    std::snprintf(info.Pods[1].Name, sizeof info.Pods[1].Name, "PODB");
    info.Pods[1].Color = 0x00663300;
    info.Pods[1].FirstChannel = 16;
    info.Pods[1].LastChannel = 31;
    info.Pods[1].Enabled = 1;
    info.DriverValue = 256;
    std::snprintf(info.ModelName, sizeof info.ModelName, "%s", model);
}

void FillVersions(DeviceInfo& info, const uint8_t* reply, bool k8322a)
{
    info.VersionWord = ReplyWord(reply, StatusReply::kVersion);
    info.FirmwareVersion = ReplyWord(reply, StatusReply::kUsbVersion);
    const uint16_t firmware = ReplyWord(reply, StatusReply::kFirmware);
    info.UsbVersion = k8322a ? firmware : static_cast<uint16_t>(firmware >> 4);
    info.AlgorithmVersion = ReplyWord(reply, StatusReply::kFpgaVersion);
    // The two models print the number differently: 0xAB12 appears as "0xAB12" on the QXK8322A and
    // as "ab12" on the QX8351.
    std::snprintf(info.SerialNumber, sizeof info.SerialNumber, k8322a ? "0x%X" : "%x",
                  ReplyDword(reply, StatusReply::kSerial));
}

void FillDefaultBus(DeviceBus& bus)
{
    bus = DeviceBus{};
    std::snprintf(bus.Name, sizeof bus.Name, "MyBus0");
    bus.Mask.Words[0] = 0x0000FFFF;
    bus.Flag = 1;
}

uint32_t CombineBusMasks(const DeviceBus* buses, int count, bool skipBandwidthLimit)
{
    uint32_t mask = 0;
    // A null bus array gives an empty mask whatever the count. Overlapping buses are simply merged
    // by the OR.
    for (int i = 0; buses && i < count; ++i) {
        // The bus to skip is recognized by its exact name, so this text must match the name the
        // bus is given byte for byte, including the source encoding.
        if (skipBandwidthLimit && std::strcmp(buses[i].Name, "带宽限制") == 0) continue;
        mask |= buses[i].Mask.Words[0];
    }
    return mask;
}

}  // namespace gen2
