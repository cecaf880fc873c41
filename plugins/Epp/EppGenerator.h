#pragma once
// Epp frames on one line (channel 0), idle high: a data frame is a head (low for 10 bit times), a
// buffer bit (high for 1), characters (start bit, 8 data bits LSB first, stop bit) and a tail
// (high for `tailBits`); an acknowledge frame is a head and a tail.
#include <vector>

#include "plugins/testing/EdgeCapture.h"

struct EppLine {
    double bitSamples = 16;  // samples a bit time (the sample rate over the baud rate)
    int tailBits = 12;
    int idleBits = 4;  // high before each frame
};

// The characters of a data frame (information then the two CRC characters), or none for an
// acknowledge frame. Returns the end of the frame's tail.
LONGLONG AddEppFrame(CSignalBuilder& signal, const EppLine& line, const std::vector<unsigned char>& characters,
                     bool acknowledge, LONGLONG start);
