// The simulated I2C master's timing: SDA changes only while SCL is low except at START and STOP,
// the bytes on the wire are those given, and SDA changes a quarter bit after SCL falls or, with
// no hold time, at the very tick SCL falls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/sim/SignalGenerator.h"

namespace {

using vynsim::I2cHold;

struct Seen {
    std::vector<uint8_t> bytes;  // the eight bits after each START, and after each ninth clock
    int starts = 0, stops = 0;
    int sdaChangesAtSclFall = 0, sdaChangesLater = 0;
};

// Walks one round of the track tick by tick, as an analyzer sampling at the base clock sees it.
Seen Walk(const vynsim::Track& track)
{
    vynsim::SignalGenerator g;
    g.AddTrack(track);
    const uint64_t ticks = track.pattern.size() * track.stepTicks;
    Seen seen;
    int bit = -1;  // bits of the byte being clocked; -1 before the first START
    unsigned byte = 0;
    uint64_t sclFell = 0;
    for (uint64_t t = 1; t <= ticks; ++t) {
        const uint32_t before = g.Level(t - 1) >> 9, now = g.Level(t) >> 9;
        const bool sclBefore = before & 1, scl = now & 1, sdaBefore = before & 2, sda = now & 2;
        if (sclBefore && !scl) sclFell = t;
        if (sdaBefore != sda && sclBefore && scl) {
            (sda ? seen.stops : seen.starts)++;
            bit = sda ? -1 : 0;
            byte = 0;
        } else if (sdaBefore != sda) {
            (sclFell == t ? seen.sdaChangesAtSclFall : seen.sdaChangesLater)++;
        }
        if (!sclBefore && scl && bit >= 0) {
            if (bit < 8) byte = byte << 1 | (sda ? 1 : 0);
            if (++bit == 9) {
                seen.bytes.push_back(uint8_t(byte));
                bit = 0, byte = 0;
            }
        }
    }
    return seen;
}

TEST(I2cTrack, HoldsSdaAQuarterBitOrNoneAfterSclFalls)
{
    for (I2cHold hold : {I2cHold::QuarterBit, I2cHold::None}) {
        const Seen seen = Walk(vynsim::I2cTrack(9, {0xA0, 0x12}, 10, hold));
        SCOPED_TRACE(hold == I2cHold::None ? "no hold" : "a quarter bit");
        EXPECT_EQ(seen.starts, 1);
        EXPECT_EQ(seen.stops, 1);
        EXPECT_EQ(seen.bytes, (std::vector<uint8_t>{0xA0, 0x12}));
        // 0xA0 then its ACK, 0x12 then its ACK, and the STOP's setup: the changes of SDA's level.
        if (hold == I2cHold::None) {
            EXPECT_GT(seen.sdaChangesAtSclFall, 0);
            EXPECT_EQ(seen.sdaChangesLater, 0);
        } else {
            EXPECT_EQ(seen.sdaChangesAtSclFall, 0);
            EXPECT_GT(seen.sdaChangesLater, 0);
        }
    }
}

}  // namespace
