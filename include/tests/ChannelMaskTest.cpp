/*
 * Tests the 256-channel mask: its bit operations, its archive form and the packing of selected
 * channels into a compact value and back. Packing numbers the channels chosen by a mask from 0
 * upwards in ascending order, and unpacking puts those bits back on their channels. Tables cover
 * the edge cases of the channel count, and a random round trip ties the two directions together.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "ChannelMask.h"
#include "MaskPrinter.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"

namespace {

ChannelMask Channels(std::initializer_list<int> channels) { return ChannelMask::Of(channels); }

ChannelMask RandomMask(std::mt19937& random)
{
    ChannelMask mask;
    for (DWORD& word : mask.Words)
        word = static_cast<DWORD>(random());
    return mask;
}

}  // namespace

TEST(ChannelMask, BitOperations)
{
    ChannelMask mask;
    EXPECT_TRUE(mask.none());
    // Channels 31 and 32 sit on either side of a word boundary, and 255 is bit 31 of word 7.
    mask.set(0).set(31).set(32).set(255);
    EXPECT_EQ(mask.Words[0], 0x80000001u);
    EXPECT_EQ(mask.Words[1], 0x00000001u);
    EXPECT_EQ(mask.Words[7], 0x80000000u);
    EXPECT_EQ(mask.count(), 4u);
    EXPECT_TRUE(mask.test(255));
    EXPECT_FALSE(mask.test(254));

    // Channel 33 was clear, so the flip sets it. Four channels remain set, which leaves 256 - 4 =
    // 252 in the complement.
    mask.reset(31).flip(33);
    EXPECT_EQ(mask, Channels({0, 32, 33, 255}));
    EXPECT_EQ((~mask).count(), 252u);
    EXPECT_TRUE((mask | ~mask).all());
    EXPECT_TRUE((mask & ~mask).none());
    EXPECT_NE(mask, ChannelMask{});
}

TEST(ChannelMask, ChannelBeyond255IsOutOfRange)
{
    ChannelMask mask;
    // The first channel past the end, a larger one and the greatest size_t, which would turn into
    // -1 if narrowed to a signed int.
    for (std::size_t channel : {std::size_t{256}, std::size_t{1000}, static_cast<std::size_t>(-1)}) {
        try {
            mask.set(channel);
            FAIL() << channel;
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "invalid bitset<N> position");
        }
        EXPECT_THROW(mask.test(channel), std::out_of_range);
        EXPECT_THROW(mask.reset(channel), std::out_of_range);
        EXPECT_THROW(mask.flip(channel), std::out_of_range);
    }
    // The rejected calls must leave the mask untouched.
    EXPECT_TRUE(mask.none());
}

TEST(ChannelMask, ExclusiveOrAssignToggles)
{
    ChannelMask bus = Channels({1, 2, 40, 200});
    // Channels 2 and 200 are in both masks and cancel out, while 201 is just on the right and is
    // added.
    bus ^= Channels({2, 200, 201});
    EXPECT_EQ(bus, Channels({1, 40, 201}));
}

TEST(ChannelMask, SerialisedAsEightWordsWordZeroFirst)
{
    ChannelMask mask;
    // Each word carries its own index in its low byte and 1 in its top byte, so both word order
    // and byte order show up in the file: word 7 starts at byte 7 * 4 = 28.
    for (int w = 0; w < ChannelMask::kWords; ++w)
        mask.Words[w] = 0x01020300u + static_cast<DWORD>(w);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        mask.SerializeChannelMask(ar);
    }
    const std::vector<BYTE>& bytes = file.Data();
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes[0], 0x00);  // word 0, little-endian
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[28], 0x07);  // word 7

    file.Seek(0, CFile::begin);
    ChannelMask loaded;
    CArchive ar(&file, CArchive::load);
    loaded.SerializeChannelMask(ar);
    EXPECT_EQ(loaded, mask);
}

TEST(ChannelMask, TruncatedMaskRaisesArchiveError)
{
    // Twenty bytes hold five of the eight words, so the load runs out of data at the sixth.
    const BYTE bytes[20] = {};
    CMemFile file(bytes, sizeof bytes);
    CArchive ar(&file, CArchive::load);
    ChannelMask mask;
    EXPECT_THROW(mask.SerializeChannelMask(ar), CArchiveException);
}

TEST(ChannelMask, PackMaskedBits)
{
    struct Case {
        const char* what;
        ChannelMask sample;
        ChannelMask mask;
        int channelCount;
        ChannelMask value;
    };
    const ChannelMask all = ~ChannelMask{};
    // With mask channels 3 and 8, channel 3 becomes bit 0 and channel 8 bit 1, so a high channel 8
    // gives 2. The count rounds up to whole words: a count of 4 still visits channel 20, but 32
    // stops before channel 40. In the last case the sixteen even channels 0 to 30 fill bits 0 to
    // 15 and channel 255 lands on bit 16.
    const Case cases[] = {
        {"channels 3 and 8, channel 8 high", Channels({8}), Channels({3, 8}), 32, ChannelMask{{2}}},
        {"a run of 8 channels", ChannelMask{{0x4100}}, Channels({8, 9, 10, 11, 12, 13, 14, 15}), 32,
         ChannelMask{{0x41}}},
        {"a bus across words 0 and 1", Channels({30, 33}), Channels({30, 31, 32, 33}), 64, ChannelMask{{0x9}}},
        {"mask bits above the count in the last word count", Channels({20}), Channels({20}), 4, ChannelMask{{1}}},
        {"words beyond the count are not visited", Channels({40}), Channels({1, 40}), 32, ChannelMask{}},
        {"no channels", all, all, 0, ChannelMask{}},
        {"a count above 256 reads as 256", Channels({255}), Channels({0, 255}), 1000, ChannelMask{{2}}},
        {"the whole analyzer", Channels({0, 100, 255}), all, 256, Channels({0, 100, 255})},
        {"every other channel", Channels({2, 4, 255}), ChannelMask{{0x55555555, 0, 0, 0, 0, 0, 0, 0x80000000}}, 256,
         Channels({1, 2, 16})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackMaskedBits(c.sample, c.mask, c.channelCount), c.value) << c.what;
}

TEST(ChannelMask, PackMaskedBitsToOrsIntoTheOutMask)
{
    // Bit 7 is set beforehand and must survive; channel 8 packs to bit 1 beside it.
    ChannelMask out = Channels({7});
    PackMaskedBitsTo(Channels({8}), Channels({3, 8}), 32, out);
    EXPECT_EQ(out, Channels({1, 7}));
}

TEST(ChannelMask, UnpackMaskedBits)
{
    struct Case {
        const char* what;
        ChannelMask value;
        ChannelMask mask;
        int channelCount;
        ChannelMask sample;
    };
    // Here the count is exact, unlike in packing: a count of 4 leaves channel 20 out even though
    // it lies in the same word.
    const Case cases[] = {
        {"value 2 over channels 3 and 8", ChannelMask{{2}}, Channels({3, 8}), 32, Channels({8})},
        {"channels at or above the count are not visited", ChannelMask{{1}}, Channels({20}), 4, ChannelMask{}},
        {"a bus across words", ChannelMask{{0xF}}, Channels({30, 31, 32, 33}), 64, Channels({30, 31, 32, 33})},
        {"value bits beyond the mask's channels are dropped", ChannelMask{{0xFF}}, Channels({5}), 32, Channels({5})},
        {"the top channel", Channels({1}), Channels({0, 255}), 256, Channels({255})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnpackMaskedBits(c.value, c.mask, c.channelCount), c.sample) << c.what;
}

TEST(ChannelMask, UnpackUndoesPackForAnyMask)
{
    // The fixed seed repeats the same masks on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const ChannelMask sample = RandomMask(random);
        ChannelMask mask = RandomMask(random);
        if (i % 3 == 0) mask &= RandomMask(random);  // sparser masks too
        const ChannelMask value = PackMaskedBits(sample, mask, 256);
        EXPECT_EQ(value.count(), (sample & mask).count());
        // Channels outside the mask are lost in packing and come back as zero, so the result is
        // compared with the masked sample.
        EXPECT_EQ(UnpackMaskedBits(value, mask, 256), sample & mask);
    }
}
