#pragma once
// BusDef: one bus or single signal of a capture document. The document keeps them in display
// order in a BusArray; the display holds a pointer to that array and never copies it. A bus is
// handed to the device as a DeviceBus and to the plug-ins as a PlugBusEntry.
#include <vector>

#include "ChannelMask.h"
#include "platform/core/CString.h"

class CArchive;

struct BusDef {
    static constexpr const char* kDefaultName = "MyBus";

    ChannelMask Mask;             // the bus's channels; the lowest is bit 0 of the bus value
    CString Name = kDefaultName;  // a newly made bus is named "MyBus"
    int Flag = 1;                 // 1 for every bus the program makes; DeviceBus::Flag

    // Stored as the name followed by the mask; the flag is not stored and is 1 after loading.
    void Serialize(CArchive& ar);
};

using BusArray = std::vector<BusDef>;
