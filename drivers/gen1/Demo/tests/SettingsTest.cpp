// Settings words and their validation, the register encodings, the 189-bit trigger step, the
// sample stores and the blob, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Blob.h"
#include "Registers.h"

namespace {
using namespace demo;
using C = CaptureSettings;

TEST(DemoSettings, DefaultsAsNineWords)
{
    const C s = C::Defaults();
    const uint32_t expected[9] = {4, 65535, 65535, 100000000, 50, 5000, 0x00010000, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.S[i], expected[i]) << "S" << i;
    uint8_t bytes[36];
    s.ToBytes(bytes);
    // Word 6 fills bytes 24-27, low byte first, so its value 0x00010000 puts the 1 in byte 26.
    EXPECT_EQ(bytes[26], 1);  // Ext0 high
    EXPECT_EQ(C::FromBytes(bytes), s);
}

// The result is the maximum rate divided by a whole number, choosing the divider whose rate lies
// nearest. For 30 MHz out of 100 MHz, divider 3 misses by 3.33 MHz and divider 4 by 5 MHz, so 3
// wins. For 150 MHz out of 200 MHz, dividers 1 and 2 both miss by 50 MHz, and the smaller one is
// kept.
TEST(DemoSettings, RateRoundsToADivider)
{
    struct Case {
        uint32_t requested, maxRate, expected;
    } cases[] = {
        {30000000, kRate100MHz, 33333333},    // divider 3 is nearer than 2 and 4
        {150000000, kRate200MHz, 200000000},  // a tie keeps d
        {30000000, kRate200MHz, 28571428},    // divider 7
        {0, kRate100MHz, 1000},               // clamped up, never divides by zero
        {400000000, kRate100MHz, kRate100MHz},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundRate(c.requested, c.maxRate), c.expected) << c.requested;
}

// A depth is the maximum shifted right: 65535 >> 2 = 16383 is kept, while depth 0 becomes the
// maximum >> 7, which is 511 for 65535 and 7 for 1023. A threshold between two steps drops to the
// lower one, 4000 to 3600 and 3599 to 3000, and 2000 is raised to 2500. The maximum depth also
// depends on the model and its version, so both are passed in.
TEST(DemoSettings, ValidationBringsEveryWordIntoRange)
{
    struct Case {
        const char* name;
        uint32_t s1, s2, s4, s5, model;
        uint16_t version;
        uint32_t expS1, expS2, expS4, expS5;
    } cases[] = {
        {"defaults", 65535, 65535, 50, 5000, kModel101, 0, 65535, 65535, 50, 5000},
        {"quarter depth stays", 65535, 16383, 50, 4000, kModel101, 0, 65535, 16383, 50, 3600},
        {"depth above the maximum", 65535, 0xFFFFF, 101, 2000, kModel101, 0, 65535, 65535, 100, 2500},
        {"0x102AA version 8", 65535, 65535, 0, 3000, kModel102, 8, 0x3FFFF, 65535, 0, 3000},
        {"0x102AA unknown version", 65535, 65535, 0, 3599, kModel102, 4, 65535, 65535, 0, 3000},
        // Words from a document or another program: depth 0, maximum 0, maximum past the stores.
        {"depth 0", 65535, 0, 50, 5000, kModel101, 0, 65535, 511, 50, 5000},
        {"maximum 0", 0, 0, 50, 5000, kModel101, 0, 1023, 7, 50, 5000},
        {"maximum past the stores", 0xFFFFFFFF, 0xFFFFFFFF, 50, 5000, kModel401, 0, 0x7FFFF, 0x7FFFF, 50, 5000},
    };
    for (const Case& c : cases) {
        // Starting from the defaults each time keeps one case's corrections out of the next.
        C s = C::Defaults();
        s.S[C::kMaxDepth] = c.s1;
        s.S[C::kDepth] = c.s2;
        s.S[C::kTriggerPercent] = c.s4;
        s.S[C::kThreshold] = c.s5;
        Validate(s, {c.model, c.version});
        EXPECT_EQ(s.S[C::kMaxDepth], c.expS1) << c.name;
        EXPECT_EQ(s.S[C::kDepth], c.expS2) << c.name;
        EXPECT_EQ(s.S[C::kTriggerPercent], c.expS4) << c.name;
        EXPECT_EQ(s.S[C::kThreshold], c.expS5) << c.name;
    }
}

// In the encoded words the purposes differ in which of the low 16 bits are 0: bits 0-3 for the
// levels of group 0, bits 4-7 for group 1, bits 0-11 for arming, bits 8-15 for reading back and
// none for release.
TEST(DemoRegisters, ControlWords)
{
    C g = C::Defaults();  // 5000 mV: threshold code 0x40000
    EXPECT_EQ(EncodeControlWord(ControlPattern(ControlPurpose::LevelsGroup0, g)), 0x2CFFF0u);
    EXPECT_EQ(EncodeControlWord(ControlPattern(ControlPurpose::LevelsGroup1, g)), 0x0CFF0Fu);
    EXPECT_EQ(EncodeControlWord(ControlPattern(ControlPurpose::Arm, g)), 0x2CF000u);
    EXPECT_EQ(EncodeControlWord(ControlPattern(ControlPurpose::ReadBack, g)), 0x2C00FFu);
    EXPECT_EQ(EncodeControlWord(ControlPattern(ControlPurpose::Release, g)), 0x20FFFFu);
    EXPECT_EQ(EncodeControlWord(kBankGroup1), 0x0F33FFu);
    g.Set(C::kStartSelector, 3);
    // Start selector 3 makes the arm pattern 0. The selector is still 3 for the read-back check
    // below, whose pattern is not zeroed by it.
    EXPECT_EQ(ControlPattern(ControlPurpose::Arm, g), 0u);
    g.S[C::kThreshold] = 2500;
    EXPECT_EQ(ControlPattern(ControlPurpose::ReadBack, g), 0x09FF00u);
}

TEST(DemoRegisters, AuxiliaryControl)
{
    C g = C::Defaults();
    // For this model, input bits 8, 9, 12 and 13 land on bits 1, 2, 4 and 5, which together make
    // 0x36.
    const AuxControl a102 = AuxControlFor(kModel102, 0x3300, g);  // bits 8, 9, 12, 13
    EXPECT_TRUE(a102.needed);
    EXPECT_EQ(a102.mask, 0x36);
    EXPECT_EQ(a102.value, 6 | 16 | 32);
    EXPECT_FALSE(AuxControlFor(kModel101, 0x3300, g).needed) << "single rate";
    // The 0x401 case is set up with both the fast capability and the 200 MHz rate. The same four
    // input bits then land on 0, 1, 3 and 4, one place lower than for the 0x102 model.
    g.Set(C::kFastCapable, 1);
    g.S[C::kRate] = kRate200MHz;
    const AuxControl fast = AuxControlFor(kModel401, 0x3300, g);
    EXPECT_EQ(fast.mask, 0x1B);
    EXPECT_EQ(fast.value, 1 | 2 | 8 | 16);
    // Bits of 0x36 that are missing from 0x06 come out set (0x30), those present in 0x06 come out
    // clear, and 0x40 is added. The result is 0x70.
    EXPECT_EQ(ApplyAuxBits(0x00, 0x36, 0x06), 0x40 | 0x30);
    EXPECT_EQ(ApplyAuxBits(0xFF, 0x00, 0xFF), 0xFF);
}

TEST(DemoRegisters, ChannelMaps)
{
    EXPECT_EQ(TranslateWord(1u << 14, kSampleMapB), 1u) << "channel 32 is lane bit 14";
    EXPECT_EQ(TranslateWord(1u << 23, kSampleMapB), 1u << 31);
    EXPECT_EQ(TranslateWord(1u, kMaskMapA), 1u << 14) << "channel 32 enables lane bit 14";
    // The mask map must undo the sample map, or a trigger mask would enable other lane bits than
    // those the samples are read from.
    for (uint32_t w : {0x00000001u, 0x12345678u, 0xFFFF0000u})
        EXPECT_EQ(TranslateWord(TranslateWord(w, kSampleMapB), kMaskMapA), w);
    EXPECT_EQ(TranslateWord(0xA5A5A5A5u, IdentityMap()), 0xA5A5A5A5u);
    EXPECT_EQ(SwapMiddleBytes(0x44332211u), 0x44223311u);
}

// Mask, value and count take 64 + 64 + 32 = 160 bits, low byte first, in bytes 0-19. The other 29
// bits start at byte 20: 9 for the condition, then 4 and 6 for the then step and action, and 4 and
// 6 for the else pair. Bytes 20-23 read as 0x1F9DB53D, where bits 9-12 hold 0xA, bits 13-18 hold
// 0x2D, bits 19-22 hold 3 and bits 23-28 hold 0x3F.
TEST(DemoRegisters, TriggerStepOf189Bits)
{
    TriggerStep step{};
    step.Mask.Words[0] = 0x11223344;
    step.Mask.Words[1] = 0x55667788;
    step.Mask.Words[2] = 0xFFFFFFFF;  // words 2-7 and Value2 are not sent
    step.Value.Words[0] = 0x99AABBCC;
    step.Value.Words[1] = 0xDDEEFF00;
    step.Value2.Words[0] = 0xFFFFFFFF;
    step.Count = 0x01020304;
    TriggerCondition c;
    c.op1 = 5;
    c.op2 = 7;
    c.rangeAnd = true;
    c.edge = true;
    c.countOp = 3;
    c.countAnd = true;
    step.Condition = c.Pack();
    // Both then values are wider than their fields on purpose: the surplus high bits must be cut
    // off and not spill into the neighbouring field.
    step.ThenStep = 0xFA;    // 4 bits: 0xA
    step.ThenAction = 0xED;  // 6 bits: 0x2D
    step.ElseStep = 0x03;
    step.ElseAction = 0x3F;
    // Not sent either; were it packed, bytes 24 and 25 would not be 0.
    step.ProgramType = 0xFFFF;
    const auto packed = PackTriggerStep(step);
    const uint8_t expected[26] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99, 0x00,
                                  0xFF, 0xEE, 0xDD, 0x04, 0x03, 0x02, 0x01, 0x3D, 0xB5, 0x9D, 0x1F, 0x00, 0x00};
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(packed[i], expected[i]) << "byte " << i;
}

// The write pointer is reduced by the depth: 0x12345 & 0xFFFF = 0x2345. A full capture counts as
// the whole depth instead, and a stop before the trigger gives the samples in front of it, 50 % of
// 65535 = 32767. Whatever depth a document holds, the count ends at kStoreSamples.
TEST(DemoRegisters, SampleCountNeverPassesTheStores)
{
    C s = C::Defaults();  // depth 65535, trigger at 50 %: 32767 samples before it
    struct Case {
        const char* name;
        bool b2, t, b3;
        uint32_t depth, writePointer, expected;
    } cases[] = {
        {"completed", false, false, false, 65535, 0x12345, 0x2345},
        {"stopped before the trigger", true, false, false, 65535, 0x12345, 32767},
        {"stopped after the trigger, full", true, true, true, 65535, 0x12345, 65535},
        {"stopped after the trigger", true, true, false, 65535, 0x12345, 0x2345},
        {"document depth past the stores", true, true, true, 0xFFFFFFFF, 0, kStoreSamples},
    };
    for (const Case& c : cases) {
        s.S[C::kDepth] = c.depth;
        // The flags are passed in another order than the table lists them: t comes before b2.
        EXPECT_EQ(SampleCount(s, {c.t, c.b2, c.b3}, c.writePointer), c.expected) << c.name;
    }
}

TEST(DemoRegisters, ImageNameIsSixteenHexDigits)
{
    // The second word forms the first eight digits, and each word is padded with zeros to eight
    // lower-case digits.
    EXPECT_EQ(ImageFileName(0x12345678, 0xABCD), "Hardware/QXK4164/0000abcd12345678.rbf");
    EXPECT_EQ(ImageFileName(0xFFFFFFFF, 0xFFFFFFFF), "Hardware/QXK4164/ffffffffffffffff.rbf");
    // At 100 MHz three more samples are taken off than at rate 0, giving 897 against 900.
    EXPECT_EQ(ReadBackAddress(kRate100MHz, 1000, 0, 100), 1000u - 3 - 100);
    EXPECT_EQ(ReadBackAddress(0, 1000, 0, 100), 900u) << "rate 0 does not divide by zero";
}

TEST(DemoStore, PositionsOutsideTheCaptureStayInside)
{
    CSimpleDataManager m(0);
    EXPECT_EQ(m.GetEnd(), 0);
    // The sample count decides where the capture ends, so it is set by hand; the checks below rely
    // on the end being 4.
    m.Settings().S[C::kSampleCount] = 4;
    const uint32_t samples[4] = {1, 1, 3, 3};
    m.Store(0, samples, 4);
    EXPECT_EQ(m.GetSample(-5), 1u);
    EXPECT_EQ(m.GetSample(3), 3u);
    EXPECT_EQ(m.GetSample(4), m.Values()[4]) << "past the end reads the entry at the end";

    LONGLONG pos = 3;
    // There is no later sample to move to, so the call returns the current one and leaves the
    // position alone.
    EXPECT_EQ(m.NextChange(&pos, 0xFF), 3u);
    EXPECT_EQ(pos, 3) << "from the last sample: unchanged";
    pos = 9;
    EXPECT_EQ(m.NextChange(&pos, 0xFF), 0u);
    EXPECT_EQ(pos, 4) << "past the end: moved to the end";
    pos = -7;
    // A negative start is treated as sample 0, value 1; the first different value is the 3 at
    // position 2.
    EXPECT_EQ(m.NextChange(&pos, 0xFF), 3u);
    EXPECT_EQ(pos, 2);
    pos = 3;
    // Searching backwards stops at the nearest sample with another value, position 1, and not at
    // the start of that run at position 0.
    EXPECT_EQ(m.PrevChange(&pos, 0xFF), 1u);
    EXPECT_EQ(pos, 1);
    pos = -1;
    // Unlike NextChange, this direction leaves a negative position as it is, yet still returns the
    // first sample.
    EXPECT_EQ(m.PrevChange(&pos, 0xFF), 1u);
    EXPECT_EQ(pos, -1);

    // A sample count from a document larger than the store.
    m.Settings().S[C::kSampleCount] = 0xFFFFFFFF;
    EXPECT_EQ(m.GetEnd(), LONGLONG(kStoreSamples));
    EXPECT_EQ(m.GetSample(LONGLONG(1) << 40), m.Values().back());
    // The last entry of a full store is the edge case: looking one sample ahead would read past
    // the array.
    pos = kStoreSamples - 1;
    m.NextChange(&pos, 0xFFFFFFFF);
    EXPECT_EQ(pos, LONGLONG(kStoreSamples - 1));
    m.Store(kStoreSamples - 1, samples, 4);  // only the first fits
    EXPECT_EQ(m.Values().back(), 1u);
}

// The first word is the blob's size, 0x00800178 = 8388984: 376 bytes of header and settings plus
// two group areas of 4194304 bytes each. That puts group 1 at 376 + 4194304 = 4194680. Each area
// begins with 2097152 bytes of values, and the remainder is reserved.
TEST(DemoBlob, ByteForByteAndWrongSizeChangesNothing)
{
    auto g0 = std::make_unique<CSimpleDataManager>(0), g1 = std::make_unique<CSimpleDataManager>(1);
    CSimpleDataManager* groups[2] = {g0.get(), g1.get()};
    C device = C::Defaults();
    device.S[C::kRate] = 50000000;
    const uint32_t one = 0xCAFEF00D;
    g1->Store(0, &one, 1);
    // Filled with 0xEE so that the zero checks below prove WriteBlob really writes those bytes.
    std::vector<uint8_t> blob(kBlobSize, 0xEE);
    WriteBlob(blob.data(), device, groups);
    const uint8_t head[13] = {0x78, 0x01, 0x80, 0x00, 0xAA, 0x55, 0xAA, 0x55, 10, 'Q', 'X', 'K', '-'};
    EXPECT_EQ(std::memcmp(blob.data(), head, sizeof head), 0);
    EXPECT_EQ(blob[265], 0);
    EXPECT_EQ(blob[268], 4);                // device S0
    EXPECT_EQ(blob[268 + 12], 0x80);        // device S3 = 50 MHz = 0x02FAF080
    EXPECT_EQ(blob[376 + 4 * 16], 1);       // group 0 counting pattern: value 16 is 1
    EXPECT_EQ(blob[4194680], 0x0D);         // group 1 value 0
    EXPECT_EQ(blob[376 + 2097152 + 5], 0);  // reserved bytes are zero

    CSimpleDataManager l0(0), l1(1);
    CSimpleDataManager* loaded[2] = {&l0, &l1};
    C back;
    ASSERT_TRUE(ReadBlob(blob.data(), back, loaded));
    EXPECT_EQ(back, device);
    EXPECT_EQ(l1.Values()[0], one);

    // Changing the low byte makes the stored size wrong. ReadBlob must then fail before it writes
    // to the settings.
    blob[0] ^= 1;
    C untouched = C::Defaults();
    EXPECT_FALSE(ReadBlob(blob.data(), untouched, loaded));
    EXPECT_EQ(untouched, C::Defaults());
}

}  // namespace
