// The wide-vector forms of a search's work on a chunk answer as the plain definitions do: one
// channel's levels, the changes under a mask, and the changes handed out, for samples of one, two
// and four bytes, chunks from quiet to a change at every sample. Skipped where the processor has
// no wide vectors (the plain forms serve there, and every store test runs through them).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ChunkChanges.h"

namespace {

constexpr size_t kChunk = 64;

// A chunk of samples, with the sample before it in front, and a way to read each one's word.
struct Chunk {
    size_t bytes;
    std::vector<unsigned char> data;  // the sample before the chunk, then the chunk

    const unsigned char* First() const { return data.data() + bytes; }
    DWORD Word(int i) const  // i = -1: the sample before
    {
        DWORD word = 0;
        std::memcpy(&word, First() + i * static_cast<int>(bytes), bytes);
        return word;
    }
};

// Each sample's bits flip from the sample before with the chance `flips`, a whole chunk of them.
Chunk RandomChunk(size_t bytes, double flips, std::mt19937& random)
{
    Chunk chunk{bytes, std::vector<unsigned char>((kChunk + 1) * bytes)};
    std::bernoulli_distribution flip(flips);
    for (size_t n = 1; n <= kChunk; ++n)
        for (size_t bit = 0; bit < 8 * bytes; ++bit) {
            const bool before = (chunk.data[(n - 1) * bytes + bit / 8] >> (bit % 8)) & 1;
            if (before != flip(random)) chunk.data[n * bytes + bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
        }
    return chunk;
}

template <size_t kBytes>
void ExpectWideFormsAnswerAsThePlainOnes()
{
    const ChunkChangesPut<kBytes> put = PackedChunkChangesPut<kBytes>();
    const ChunkLevelsRead<kBytes> levels = WideChunkLevelsRead<kBytes>();
    const ChunkChangesRead<kBytes> changes = WideChunkChangesRead<kBytes>();
    if (put == nullptr || levels == nullptr || changes == nullptr) GTEST_SKIP() << "no wide vectors here";
    std::mt19937 random(static_cast<unsigned>(kBytes));
    const DWORD all = kBytes == 4 ? ~DWORD{0} : (DWORD{1} << (8 * kBytes)) - 1;
    for (const double flips : {0.0, 0.01, 0.1, 0.3, 0.5, 1.0}) {
        for (int round = 0; round < 20; ++round) {
            const Chunk chunk = RandomChunk(kBytes, flips, random);
            const int channel = static_cast<int>(random() % (8 * kBytes));
            const DWORD mask = round % 2 == 0 ? all : static_cast<DWORD>(random()) & all;
            SCOPED_TRACE(testing::Message()
                         << "flips " << flips << ", round " << round << ", channel " << channel << ", mask " << mask);
            uint64_t expectedLevels = 0, expectedChanges = 0;
            for (int i = 0; i < static_cast<int>(kChunk); ++i) {
                expectedLevels |= static_cast<uint64_t>((chunk.Word(i) >> channel) & 1) << i;
                expectedChanges |= static_cast<uint64_t>(((chunk.Word(i) ^ chunk.Word(i - 1)) & mask) != 0) << i;
            }
            EXPECT_EQ(levels(chunk.First(), channel), expectedLevels);
            EXPECT_EQ(changes(chunk.First(), mask), expectedChanges);

            // Handed out from a chunk that does not start at sample 0, as the plain loop hands them.
            const size_t first = 64 * (1 + random() % 1000000);
            LONGLONG positions[kChunk], plainPositions[kChunk];
            DWORD words[kChunk], plainWords[kChunk];
            const size_t count = put(chunk.First(), first, expectedChanges, mask, positions, words);
            const size_t plainCount = PutChunkChangesOneByOne<kBytes>(chunk.First(), first, expectedChanges, mask,
                                                                      plainPositions, plainWords);
            ASSERT_EQ(count, plainCount);
            ASSERT_EQ(static_cast<int>(count), __builtin_popcountll(expectedChanges));
            for (size_t k = 0; k < count; ++k) {
                EXPECT_EQ(positions[k], plainPositions[k]) << "change " << k;
                EXPECT_EQ(words[k], plainWords[k]) << "change " << k;
                const auto i = static_cast<int>(plainPositions[k] - static_cast<LONGLONG>(first));
                EXPECT_EQ(plainWords[k], chunk.Word(i) & mask) << "change " << k;
            }
        }
    }
}

TEST(ChunkChanges, WideFormsAnswerAsThePlainOnes)
{
    {
        SCOPED_TRACE("one-byte samples");
        ExpectWideFormsAnswerAsThePlainOnes<1>();
    }
    {
        SCOPED_TRACE("two-byte samples");
        ExpectWideFormsAnswerAsThePlainOnes<2>();
    }
    {
        SCOPED_TRACE("four-byte samples");
        ExpectWideFormsAnswerAsThePlainOnes<4>();
    }
}

}  // namespace
