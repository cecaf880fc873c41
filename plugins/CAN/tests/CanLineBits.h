#pragma once
// Where a CAN frame's bits lie on the line as the protocol sends it, for the tests of the decoders
// that read CAN frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SignalSynth.h"

// The place on the line, in bits from the SOF, of each of the first `count` unstuffed bits of a
// frame as sent: a bit after five equal ones is a stuff bit, itself the first of the next five.
inline std::vector<int> UnstuffedBitPlaces(const std::vector<bool>& line, int count)
{
    std::vector<int> places;
    int same = 0;
    bool last = !line[0];
    for (int i = 0; static_cast<int>(places.size()) < count; ++i) {
        const bool stuff = same == 5;
        same = stuff || line[i] != last ? 1 : same + 1;
        last = line[i];
        if (!stuff) places.push_back(i);
    }
    return places;
}

// The first one-byte standard frame (by identifier, the byte 0x5A before any other) whose line
// bits just before the CRC delimiter end with `ending` ('0' dominant, '1' recessive; a stuff bit
// after the CRC is among them): the ways a CRC can meet its delimiter.
inline CanFrameSpec FrameWhoseCrcEnds(const std::string& ending)
{
    for (unsigned flip = 0; flip < 0x100; ++flip)
        for (unsigned id = 0; id < 0x800; ++id) {
            const CanFrameSpec frame{id, false, false, -1, {static_cast<unsigned char>(0x5A ^ flip)}};
            const std::vector<bool> line = CanFrameBits(frame);
            const size_t delimiter = line.size() - 10;
            bool same = true;
            for (size_t i = 0; i < ending.size(); ++i)
                same = same && line[delimiter - ending.size() + i] == (ending[i] == '1');
            if (same) return frame;
        }
    ADD_FAILURE() << "no frame whose CRC ends in " << ending;
    return {};
}
