#pragma once
// Channel sets and samples written briefly in the display's tests.
#include <initializer_list>

#include "ChannelMask.h"

inline ChannelMask Channels(std::initializer_list<int> channels) { return ChannelMask::Of(channels); }
inline ChannelMask Value(DWORD low) { return ChannelMask::FromLowWord(low); }
