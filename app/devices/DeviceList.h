#pragma once
// CDeviceList: every installed driver that could make a device, in the order of the driver list.
// It lives only while a new document chooses its device: the chosen holder goes to the document,
// and the list's destruction deletes every other holder with its device and library.
#include <memory>
#include <vector>

#include "devices/DeviceHolder.h"

class CDeviceList {
public:
    // Reads the driver list and loads every driver in it; drivers without a device are dropped.
    CDeviceList();

    int GetCount() const { return static_cast<int>(m_holders.size()); }
    CDeviceHolder& GetAt(int index) const { return *m_holders[static_cast<size_t>(index)]; }
    std::vector<CString> Names() const;

    // Holders whose device reports a State other than offline.
    int CountPresent() const;
    // The first such holder, or -1.
    int FirstPresent() const;
    // Whether each holder's analyzer is present, in list order.
    std::vector<bool> Presence() const;

    // Hands the holder at index to the caller; the list no longer deletes it. Index must lie
    // within the list (else CInvalidArgException).
    std::unique_ptr<CDeviceHolder> TakeChosen(int index);

private:
    static bool IsPresent(CDeviceHolder& holder);

    std::vector<std::unique_ptr<CDeviceHolder>> m_holders;
};
