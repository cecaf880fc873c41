/*
 * Loads a holder for each entry of the driver list and keeps those that made a device, so the
 * remaining code can use a device without testing for null. Presence is not stored: each query
 * asks the devices again, and its answer may change between calls.
 */
#include "devices/DeviceList.h"

#include "devices/DeviceListFile.h"
#include "platform/core/Exceptions.h"

CDeviceList::CDeviceList()
{
    const std::vector<DeviceListEntry> list = ReadDeviceList(DeviceListPath());
    for (const DeviceListEntry& entry : list) {
        // The holder searches the list by name again, so a repeated name loads the library of its
        // first entry both times.
        auto holder = std::make_unique<CDeviceHolder>(entry.name, list);
        if (holder->HasDevice()) m_holders.push_back(std::move(holder));
    }
}

std::vector<CString> CDeviceList::Names() const
{
    std::vector<CString> names;
    for (const auto& holder : m_holders)
        names.push_back(holder->Name());
    return names;
}

bool CDeviceList::IsPresent(CDeviceHolder& holder)
{
    // Zeroed first, so a call that fills nothing in does not leave State undefined.
    DeviceStatus status{};
    holder.Device()->VLI_GetDevStatus(&status);  // the record counts whatever the result
    return status.State != kDeviceOffline;
}

int CDeviceList::CountPresent() const
{
    int present = 0;
    for (const auto& holder : m_holders)
        present += IsPresent(*holder) ? 1 : 0;
    return present;
}

std::vector<bool> CDeviceList::Presence() const
{
    std::vector<bool> present;
    for (const auto& holder : m_holders)
        present.push_back(IsPresent(*holder));
    return present;
}

int CDeviceList::FirstPresent() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (IsPresent(*m_holders[static_cast<size_t>(i)])) return i;
    return -1;
}

std::unique_ptr<CDeviceHolder> CDeviceList::TakeChosen(int index)
{
    if (index < 0 || index >= GetCount()) throw CInvalidArgException("no analyzer was chosen");
    // The slot stays in the vector as a null pointer and the count does not drop, so names and
    // presence must not be asked for after this.
    return std::move(m_holders[static_cast<size_t>(index)]);
}
