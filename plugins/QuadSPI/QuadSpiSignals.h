#pragma once
// Quad-SPI command frames on CS 0, CLK 1, IO0 2, IO1 3, IO2 4, IO3 5: SPI mode 0, each frame a
// run of segments sent on one line (IO0 or IO1), two lines (IO1 high bit, IO0 low) or four
// (IO3 down to IO0), most significant bits first.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

enum class QuadSpiLines { kIo0 = 0, kIo1 = 1, kDual = 2, kQuad = 3 };

struct QuadSpiSegment {
    QuadSpiLines lines = QuadSpiLines::kIo0;
    unsigned long long value = 0;
    int bits = 8;  // a multiple of the bits a clock edge carries
};

using QuadSpiFrame = std::vector<QuadSpiSegment>;

inline constexpr int kQuadSpiChannels = 6;

// Appends the frames from start; `tail` clocks with all lines low follow each frame's segments
// before chip select rises. Returns the end.
LONGLONG AddQuadSpiFrames(CSignalBuilder& signal, const std::vector<QuadSpiFrame>& frames, LONGLONG halfPeriod,
                          LONGLONG start, int tail = 0);
