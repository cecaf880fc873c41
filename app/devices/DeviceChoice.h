#pragma once
// Choosing the analyzer of a new document among the installed drivers.
#include <memory>
#include <vector>

#include "devices/DeviceHolder.h"

// What the choice needs to know of the installed drivers.
struct DeviceChoiceFacts {
    int installed = 0;      // drivers that made a device
    int present = 0;        // of those, devices whose analyzer is present
    int firstPresent = -1;  // index of the first present one, or -1
};

// The index chosen without asking: with exactly one driver, or exactly one analyzer present, the
// first present one (0 when none is). -1: the user chooses.
int ChooseWithoutAsking(const DeviceChoiceFacts& facts);

// The order in which the selection dialog lists the drivers: those whose analyzer is attached
// first, each group in the driver list's order. Entries are indexes into the driver list.
std::vector<int> AttachedFirst(const std::vector<bool>& present);

enum class DeviceChoiceResult {
    Chosen,
    Cancelled,   // the user cancelled the selection dialog
    NoAnalyzer,  // no installed driver made a device
};

// Builds the device list and chooses: by itself or through dialog 203. The chosen holder is handed
// over; every other holder (and its library) is gone when this returns.
DeviceChoiceResult ChooseDevice(std::unique_ptr<CDeviceHolder>& chosen);
