#pragma once
// OpenTherm frames as a line carries them: each bit a cell whose level at the start is the bit and
// which changes in the middle (1: high then low; 0: low then high); the line idles low.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct OpenThermFrame {
    unsigned msgType = 0;  // 3 bits
    unsigned dataId = 0;   // 8 bits
    unsigned value = 0;    // dataBits bits, most significant first
    int dataBits = 16;
    unsigned spare = 0;       // 4 bits, 0 in a well-formed frame
    bool flipParity = false;  // a parity bit that breaks even parity
    bool stop = true;         // the stop bit's level
};

// Start bit, parity bit (even over the frame's bits), message type, spare, data id, value, stop bit.
std::vector<bool> OpenThermFrameBits(const OpenThermFrame& frame);
// The cells of the bits from start, bitSamples each; returns the end (the line then low).
LONGLONG AddOpenThermCells(CSignalBuilder& signal, int channel, const std::vector<bool>& bits, LONGLONG bitSamples,
                           LONGLONG start);
