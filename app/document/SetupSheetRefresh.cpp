// Keeping the open setup sheet's pods and buses in step with the device's channel mode.
#include <algorithm>

#include "document/SetupSheetLink.h"
#include "document/VynTraceDoc.h"

UsablePods UsablePodsOf(const DeviceInfo& info, BYTE podMask)
{
    UsablePods usable;
    const int podCount = std::clamp(info.PodCount, 0, kMaxPods);
    if (podMask == 0) {
        // Mask 0 sets every channel bit, even those outside all the pods' ranges.
        usable.channels.set();
        usable.pods.assign(info.Pods, info.Pods + podCount);
        return usable;
    }
    for (int j = 0; j < podCount; ++j) {
        // Bit j selects pod j, so a mask of 0x05 keeps pods 0 and 2; bits at or above podCount are
        // ignored.
        if (!(podMask & (1u << j))) continue;
        const PodInfo& pod = info.Pods[j];
        usable.pods.push_back(pod);
        // Clamping keeps set() inside the mask; a range whose last channel lies below its first
        // adds no channels, though its pod stays listed.
        const int first = std::max(pod.FirstChannel, 0);
        const int last = std::min(pod.LastChannel, static_cast<int>(ChannelMask::kChannels) - 1);
        for (int channel = first; channel <= last; ++channel)
            usable.channels.set(static_cast<size_t>(channel));
    }
    return usable;
}

BusArray BusesWithin(const BusArray& buses, const ChannelMask& usable)
{
    BusArray within;
    for (const BusDef& bus : buses) {
        // A bus fits when it shares no bit with the complement: with usable 0x00FF, 0x003C stays
        // and 0x0180 goes. An empty mask always fits.
        ChannelMask outside = usable;
        outside.flip();
        bool fits = true;
        for (int w = 0; w < ChannelMask::kWords; ++w)
            fits = fits && (bus.Mask.Words[w] & outside.Words[w]) == 0;
        if (fits) within.push_back(bus);
    }
    return within;
}

void CVynTraceDoc::RefreshSetupSheet(int fromSheet)
{
    if (!m_setupSheet || !Device()) return;
    DeviceStatus status{};
    Device()->VLI_GetDevStatus(&status);
    m_run.SetStatus(status);
    const UsablePods usable = UsablePodsOf(GetDeviceInfo(), status.PodMask);
    m_setupSheet->SetPods(usable.pods);
    // With fromSheet set, a bus filtered out earlier is not restored from m_buses, which stays
    // unchanged here.
    const BusArray candidates = fromSheet ? m_setupSheet->SheetBuses() : m_buses;
    m_setupSheet->SetUsableChannels(usable.channels, m_channelCount);
    m_setupSheet->SetBuses(BusesWithin(candidates, usable.channels));
    m_setupSheet->RedrawBusList();
}

void CVynTraceDoc::RefreshTriggerCaps()
{
    // Without a sheet nothing is passed on; the value remains in m_run.
    if (m_setupSheet) m_setupSheet->SetTriggerCaps(m_run.triggerCaps.load());
}
