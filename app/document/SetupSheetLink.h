#pragma once
// What the document needs of its setup sheet while the sheet is open: the pods and buses it shows
// are kept in step with the device's channel mode (which pods the mode leaves usable).
#include <vector>

#include "BusDef.h"
#include "DeviceRecords.h"

class ISetupSheetLink {
public:
    virtual ~ISetupSheetLink() = default;
    // The buses now in the sheet's bus page.
    virtual BusArray SheetBuses() = 0;
    virtual void SetPods(const std::vector<PodInfo>& pods) = 0;
    virtual void SetUsableChannels(const ChannelMask& usable, int channelCount) = 0;
    virtual void SetBuses(const BusArray& buses) = 0;
    virtual void RedrawBusList() = 0;
    // The device reported other trigger capabilities: the trigger page builds its tree again.
    virtual void SetTriggerCaps(DWORD) {}
};

struct UsablePods {
    ChannelMask channels;
    std::vector<PodInfo> pods;
};

// PodMask 0: every channel and every pod. Otherwise the pods whose bit is set (in pod order) and
// their channels. Pod counts and channel ranges from the driver are kept within the record.
UsablePods UsablePodsOf(const DeviceInfo& info, BYTE podMask);

// The buses that use no channel outside `usable`, in order.
BusArray BusesWithin(const BusArray& buses, const ChannelMask& usable);
