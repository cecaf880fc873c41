#pragma once
// DALI frames as a sender puts them on a line that idles high: a start bit, the data bits most
// significant first, each bit low then high for 1 and high then low for 0 (half a bit each,
// 1/2400 s), then idle.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

// The bits' levels onto the channel from `start` (the line high there), at `rate` samples a
// second; returns where the last bit ends.
LONGLONG AddDaliFrame(CSignalBuilder& signal, int channel, const std::vector<bool>& bits, double rate, LONGLONG start);
// The value's `count` bits, most significant first.
std::vector<bool> DaliBits(unsigned value, int count);
