#pragma once
// The buses that trigger forms name: the setup sheet's working bus list while it is open (so that
// buses edited there count), or any list a test makes.
#include "BusDef.h"
#include "ChannelMask.h"
#include "platform/core/CString.h"

class ITriggerBusList {
public:
    virtual ~ITriggerBusList() = default;
    virtual int GetBusCount() const = 0;
    virtual CString GetBusName(int index) const = 0;
    virtual ChannelMask GetBusMask(int index) const = 0;
};

// A bus array (the document's, or the setup sheet's working copy) as the compilers see it.
class CBusArrayBusList : public ITriggerBusList {
public:
    explicit CBusArrayBusList(const BusArray& buses) : m_buses(buses) {}
    int GetBusCount() const override { return static_cast<int>(m_buses.size()); }
    CString GetBusName(int index) const override { return m_buses.at(static_cast<size_t>(index)).Name; }
    ChannelMask GetBusMask(int index) const override { return m_buses.at(static_cast<size_t>(index)).Mask; }

private:
    const BusArray& m_buses;
};

// The channels a trigger form's bus name stands for: the mask of the bus of that name, or for
// "name[k]" the single k-th channel of the bus (counted from its lowest channel). FALSE when no
// bus has the name or k is not one of the bus's channels.
BOOL ResolveBusMask(const ITriggerBusList& buses, const char* name, ChannelMask& mask);

// The bus value deposited onto the bus's channels: bit k of value goes to the k-th channel of
// mask. This is how records hold the values they compare.
ChannelMask DepositBusValue(DWORD value, const ChannelMask& mask);
