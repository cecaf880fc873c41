// The CAN frame's CRC-15 as the frame decoders check a reading of a frame against it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "CanBits.h"

// A frame's fields against their CRC-15, worked out apart from the code (and as the frames' senders
// put it on the line): standard and extended, data and remote, a DLC over 8. Each frame matches its
// own CRC and none one bit off. An optimised sanitizer build once left the register's top bit out
// of the feedback, and most frames failed.
TEST(CanBits, CrcMatchesOnlyTheFramesOwnCrc)
{
    struct Frame {
        bool extended;
        int id;
        bool remote;
        int dlc;
        std::vector<int> data;
        int crc;
    };
    const std::vector<Frame> frames = {
        {false, 0x7FF, false, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0x7D6A},
        {false, 0x123, false, 2, {0x11, 0x22}, 0x04B7},
        {false, 0x000, false, 1, {0x00}, 0x4426},
        {false, 0x555, false, 15, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0F97},  // a DLC over 8 carries 8 bytes
        {false, 0x7EF, true, 3, {}, 0x2627},
        {true, 0x1ABCDEF, false, 1, {0xA5}, 0x00D9},
        {true, 0x1FFFFFFF, true, 15, {}, 0x48B7},
    };
    for (const Frame& frame : frames) {
        CCanBitLayer bits;
        std::array<CanFieldRecord, kCanFieldCount>& f = bits.fields;
        f[kCanId].value = frame.extended ? frame.id >> 18 : frame.id;
        f[kCanRtr].value = frame.remote ? 1 : 0;
        if (frame.extended) {
            f[kCanAfterId].value = 1;  // SRR
            f[kCanIde].value = 1;
            f[kCanIdExtension].value = frame.id & 0x3FFFF;
        }
        f[kCanDlc].value = frame.dlc;
        for (size_t i = 0; i < frame.data.size(); ++i)
            f[kCanData0 + i].value = frame.data[i];
        const int kind = frame.remote ? kCanRemoteFrame : kCanDataFrame;
        const std::string label = (frame.extended ? "extended " : "") + std::to_string(frame.id);
        f[kCanCrc].value = frame.crc;
        EXPECT_TRUE(CanCrcMatches(bits, kind, frame.extended)) << label;
        for (int bit = 0; bit < kCanCrcBits; ++bit) {
            f[kCanCrc].value = frame.crc ^ (1 << bit);
            EXPECT_FALSE(CanCrcMatches(bits, kind, frame.extended)) << label << ", CRC bit " << bit << " off";
        }
    }
}
