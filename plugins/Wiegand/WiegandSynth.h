#pragma once
// Wiegand frames built from the interface's rules (defined with the Wiegand generator).
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct WiegandTiming {
    LONGLONG pulse = 50;        // low pulse of a bit
    LONGLONG interval = 1000;   // bit to bit
    LONGLONG frameGap = 30000;  // idle before each frame and after the last
};

// The bits of a frame of totalBits: even parity, the data bits (first most significant), odd parity.
std::vector<int> WiegandFrameBits(int totalBits, unsigned long long data);
// A pulse per bit on Data0 (channel 0, for 0) or Data1 (channel 1, for 1) from start, both lines
// idle high before it; returns
// the position one interval after the last bit.
LONGLONG AddWiegandBits(CSignalBuilder& signal, const std::vector<int>& bits, const WiegandTiming& timing,
                        LONGLONG start);
