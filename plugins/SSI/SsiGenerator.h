#pragma once
// SSI frames on CLK 0, FS 1, DX 2 and DR 3 (DR carries each bit inverted): an FS pulse, then the
// frame's bits most significant first, data changing as CLK falls and read while it is high.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct SsiTiming {
    LONGLONG half = 4;   // samples a clock half period
    LONGLONG pulse = 8;  // samples of the FS pulse before each frame
    LONGLONG gap = 20;   // idle samples after each frame
    LONGLONG lead = 10;  // idle samples before the first frame
};

// The capture of `values`, each `bits` bits long.
std::unique_ptr<CEdgeCapture> SsiFrames(const std::vector<unsigned>& values, int bits, const SsiTiming& timing = {});
