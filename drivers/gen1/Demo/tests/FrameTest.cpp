// The framed register protocol byte for byte: header, scrambling, checksum, status block, framing
// sizes and chunks.
#include <gtest/gtest.h>

#include <set>

#include "Frame.h"

namespace {
using namespace demo;

// The expected bytes can be worked out by hand. Register 0x80 XOR key 0x3C is 0xBC, and swapping
// its nibbles gives 0xCB at byte 8; a zero byte becomes 0xC3. The checksum covers the bytes as
// sent, after scrambling: bytes 0-14 add up to 0xA4D, so byte 15 must be 0xB3 to bring the low
// byte to 0.
TEST(DemoFrame, HeaderByteForByte)
{
    HeaderFields h;
    h.key = 0x3C;
    h.command = kCommandRegister;
    h.length = 3;
    h.reg = 0x80;
    h.mode = 0x0A;
    h.firstData = 0x12;
    const uint8_t filler[48] = {};
    const Frame f = BuildHeader(h, filler);
    // Bytes 4-63: nibbles of (b XOR key) swapped; byte 15 makes bytes 0-15 sum to 0.
    const uint8_t expected[17] = {0xAA, 0x55, 0xAA, 0x3C, 0xD3, 0xC3, 0xF3, 0xC3, 0xCB,
                                  0x63, 0xC3, 0xC3, 0xC3, 0xC3, 0xE2, 0xB3, 0xC3};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(f[i], expected[i]) << "byte " << i;
    // The zero filler is scrambled like the fields, up to the last byte of the frame.
    EXPECT_EQ(f[63], 0xC3);

    HeaderFields back;
    ASSERT_TRUE(ParseHeader(f.data(), back));
    EXPECT_EQ(back.length, 3);
    EXPECT_EQ(back.reg, 0x80);
    EXPECT_EQ(back.mode, 0x0A);
    EXPECT_EQ(back.firstData, 0x12);

    Frame broken = f;
    // One flipped bit in the register byte upsets the sum over bytes 0-15, which is enough for the
    // parser to refuse the frame.
    broken[8] ^= 1;
    EXPECT_FALSE(ParseHeader(broken.data(), back));
}

// The frame verdict and the device's own error are ORed into one result, so a wrong checksum
// together with device error 0x20 must keep both.
TEST(DemoFrame, StatusBlockChecks)
{
    const uint8_t key = 0x91;
    const uint8_t version[3] = {0, 0x08, 0x00};  // bytes 5-7: hardware version 8 at 6-7
    struct Case {
        const char* name;
        uint8_t deviceError;
        int corruptByte;  // -1: none
        uint8_t answeredKey;
        int expected;
    } cases[] = {
        {"good", 0, -1, key, kFrameOk},
        {"device error", 0x10, -1, key, 0x10},
        {"frame bytes wrong", 0, 1, key, kFrameBadMagic},
        {"other key, checksum right", 0, -1, 0x92, kFrameBadKey},
        {"checksum wrong", 0, 20, key, kFrameBadChecksum},
        {"checksum wrong and device error", 0x20, 9, key, kFrameBadChecksum | 0x20},
    };
    for (const Case& c : cases) {
        // The block is built with the answered key but checked against the sent one. The 0x92
        // block is consistent in itself, so only the key comparison can reject it.
        Frame s = BuildStatus(c.answeredKey, c.deviceError, version, sizeof version);
        if (c.corruptByte >= 0) s[c.corruptByte] ^= 0x01;
        // Byte 20 lies outside the checksum: break the sum itself for the checksum cases.
        if (c.corruptByte == 20) s[kHdrChecksum] ^= 0x01;
        Frame restored{};
        EXPECT_EQ(CheckStatus(s.data(), key, restored), c.expected) << c.name;
        if (c.expected == kFrameOk) {
            EXPECT_EQ(restored[kStsHardwareVersion], 0x08) << c.name;
        }
    }
}

// Both directions carry a 64-byte frame plus any payload, rounded up to whole packets. Reading
// 8192 bytes at packet size 512 needs 8192 + 64 = 8256 bytes in, which rounds up to 17 packets or
// 8704. Writing 448 bytes gives exactly 512 out, so no further packet is added.
TEST(DemoFrame, ExchangeSizes)
{
    struct Case {
        const char* name;
        uint8_t mode, param1;
        std::size_t n, packet, out, in;
    } cases[] = {
        {"write 3, P 64", 0x0A, 0, 3, 64, 128, 64},
        {"write 3, P 512", 0x0A, 0, 3, 512, 512, 512},
        {"write 448 fills one packet", 0x4A, 0, 448, 512, 512, 512},
        {"read 8192, P 512", 0x42, 0, 8192, 512, 512, 8704},
        {"configuration status 1", 0x00, 0, 1, 64, 64, 128},
        {"write with read-back", 0x08, 0xA0, 1, 64, 128, 128},
        {"mode 0x08 without register", 0x08, 0, 1, 64, 128, 64},
        {"bit 5: no payload", 0x28, 1, 100, 64, 64, 192},
    };
    for (const Case& c : cases) {
        ExchangePlan plan;
        ASSERT_TRUE(PlanExchange(c.mode, c.param1, c.n, c.packet, plan)) << c.name;
        EXPECT_EQ(plan.outBytes, c.out) << c.name;
        EXPECT_EQ(plan.inBytes, c.in) << c.name;
    }
    ExchangePlan plan;
    EXPECT_FALSE(PlanExchange(0x0A, 0, 3, 0, plan)) << "packet size 0";
    EXPECT_FALSE(PlanExchange(0x0A, 0, 3, 32, plan)) << "packet smaller than a header";
    EXPECT_FALSE(PlanExchange(0x42, 0, kChunkMax + 1, 512, plan)) << "more than a chunk";
}

TEST(DemoFrame, Chunks)
{
    using V = std::vector<std::size_t>;
    // A length of 0 still yields one chunk, of size 0, rather than an empty list.
    EXPECT_EQ(SplitChunks(0), V{0});
    EXPECT_EQ(SplitChunks(61440), V{61440});
    EXPECT_EQ(SplitChunks(61441), (V{61440, 1}));
    EXPECT_EQ(SplitChunks(130000), (V{61440, 61440, 7120}));
}

TEST(DemoFrame, TranslationIsASelfInversePermutation)
{
    std::set<uint8_t> seen;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(TranslateByte(TranslateByte(uint8_t(b))), b);
        seen.insert(TranslateByte(uint8_t(b)));
    }
    EXPECT_EQ(seen.size(), 256u);
}

}  // namespace
