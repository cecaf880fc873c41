/*
 * Fills the fixed descriptions the host is shown: the model's two pods with their channel spans,
 * and a default list of two buses with their channel masks.
 */
#include "Gen1Device.h"

#include <cstdio>

#include "platform/core/DynamicLibrary.h"

namespace gen1 {

namespace {

constexpr COLORREF kPodAColour = 0x225C;
constexpr COLORREF kPodBColour = 0x663300;
constexpr int kPodChannels = 16;
constexpr int kDriverValue = 256;

}  // namespace

std::string LibraryFolderOf(const void* address) { return vyn::GetModuleFolder(address).GetString(); }

void SetPod(PodInfo& pod, const char* name, COLORREF colour, int first, int channels)
{
    std::snprintf(pod.Name, sizeof pod.Name, "%s", name);
    pod.Color = colour;
    pod.FirstChannel = first;
    // Both ends are inclusive: 16 channels from 16 span 16 to 31.
    pod.LastChannel = first + channels - 1;
    pod.Enabled = 1;
}

void SetBus(DeviceBus& bus, const char* name, DWORD mask)
{
    // Clearing first keeps an earlier bus's values out of the fields not set below.
    bus = DeviceBus{};
    std::snprintf(bus.Name, sizeof bus.Name, "%s", name);
    bus.Mask.Words[0] = mask;
    bus.Flag = 1;
}

void FillTwoPodInfo(DeviceInfo* info, const char* modelName)
{
    *info = DeviceInfo{};
    info->PodCount = 2;
    SetPod(info->Pods[0], "PODA", kPodAColour, 0, kPodChannels);
    SetPod(info->Pods[1], "PODB", kPodBColour, kPodChannels, kPodChannels);
    info->DriverValue = kDriverValue;
    std::snprintf(info->ModelName, sizeof info->ModelName, "%s", modelName);
}

void FillDefaultBuses(DeviceBus* buses, int* count)
{
    // The array needs room for two entries; MyBus0 covers channels 0 to 15, MyBus1 channel 0
    // alone.
    SetBus(buses[0], "MyBus0", 0x0000FFFF);
    SetBus(buses[1], "MyBus1", 0x00000001);
    *count = 2;
}

}  // namespace gen1
