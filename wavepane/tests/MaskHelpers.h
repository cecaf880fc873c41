#pragma once
// Channel sets and samples written briefly in the display's tests.
#include <initializer_list>

#include "ChannelMask.h"

inline ChannelMask Channels(std::initializer_list<int> channels)
{
    ChannelMask mask;
    for (int c : channels)
        mask.set(static_cast<size_t>(c));
    return mask;
}

// A sample (or set) given by its lowest 32 channels.
inline ChannelMask Value(DWORD low)
{
    ChannelMask value;
    value.Words[0] = low;
    return value;
}
