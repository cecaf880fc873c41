// The sample-memory decoders, byte for byte from the memory formats.
#include <gtest/gtest.h>

#include <cstring>

#include "StreamDecoder.h"

namespace {

using namespace gen2;

constexpr uint32_t RunWord(uint32_t count) { return kRunWordBit | count; }

struct Expected {
    CRunList::Array<int64_t> positions;
    CRunList::Array<uint32_t> values;
};

void ExpectRuns(const CRunList& runs, const Expected& e)
{
    EXPECT_EQ(runs.positions, e.positions);
    EXPECT_EQ(runs.values, e.values);
}

TEST(Gen2StreamDecoder, CompressedWords)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        Expected runs;
    };
    const Case cases[] = {
        {"value, run, value", {5, RunWord(3), 7}, {{0, 3, 4}, {5, 7}}},
        {"two run words add their full counts", {5, RunWord(3), RunWord(2), 7}, {{0, 5, 6}, {5, 7}}},
        {"leading run words are skipped", {RunWord(9), RunWord(4), 5, 7}, {{0, 1, 2}, {5, 7}}},
        {"bit 30 of a run word is ignored", {5, RunWord(0x40000002), 7}, {{0, 2, 3}, {5, 7}}},
        {"equal values merge", {5, 5, RunWord(2), 5, 6}, {{0, 4, 5}, {5, 6}}},
    };
    for (const Case& c : cases) {
        CRunList runs;
        CStreamDecoder d(runs);
        d.Begin(0, 0);
        d.DecodeCompressed32(c.words.data(), c.words.size());
        d.Finish();
        SCOPED_TRACE(c.name);
        ExpectRuns(runs, c.runs);
    }
}

TEST(Gen2StreamDecoder, PiecesDecodeLikeOneStream)
{
    const std::vector<uint32_t> words = {RunWord(2), 5, RunWord(3), 6, RunWord(1), 6, 7, RunWord(10), 8};
    CRunList whole, pieces;
    CStreamDecoder a(whole), b(pieces);
    a.Begin(4, 0);
    a.DecodeCompressed32(words.data(), words.size());
    a.Finish();
    b.Begin(4, 0);
    for (uint32_t w : words)
        b.DecodeCompressed32(&w, 1);
    b.Finish();
    EXPECT_EQ(whole.positions, pieces.positions);
    EXPECT_EQ(whole.values, pieces.values);
    EXPECT_EQ(a.DecodeTriggerPosition(), b.DecodeTriggerPosition());
    // Word 4 (counting the leading run word) is the run word after the second value: sample 4.
    EXPECT_EQ(a.DecodeTriggerPosition(), 4);
}

TEST(Gen2StreamDecoder, TopChannelMovesToBit31)
{
    CRunList runs;
    CStreamDecoder d(runs);
    d.Begin(0, 0x00010000);
    const uint32_t words[] = {0x00010005, 0x5, 0x00010007};
    d.DecodeCompressed32(words, 3);
    d.Finish();
    ExpectRuns(runs, {{0, 1, 2, 3}, {0x80000005, 0x5, 0x80000007}});  // the last run too
}

TEST(Gen2StreamDecoder, RawAndHalfWords)
{
    CRunList runs;
    CStreamDecoder d(runs);
    d.Begin(0, 0);
    const uint32_t words[] = {1, 1, 2, 2, 2, 3};
    d.DecodeRaw32(words, 3);
    d.DecodeRaw32(words + 3, 3);
    d.Finish();
    ExpectRuns(runs, {{0, 2, 5, 6}, {1, 2, 3}});

    d.Begin(0, 0);
    const uint32_t halves[] = {0x00020001, 0x00020002};
    d.DecodeRaw16(halves, 2);
    d.Finish();
    ExpectRuns(runs, {{0, 1, 4}, {1, 2}});

    d.Begin(0, 0x4000);
    const uint32_t compressed16[] = {0x40030001, RunWord(2), 0x00040004};
    d.DecodeCompressed16(compressed16, 3);
    d.Finish();
    // 1 then 0x4003 (channel 14 carries channel 15), repeated twice more, then 4, 4.
    ExpectRuns(runs, {{0, 1, 4, 6}, {1, 0x8003, 4}});
}

TEST(Gen2StreamDecoder, SkewAndBlocks)
{
    // At the third change in a row, f = NOT((A^C)&(B^D)) & (A^B) & (C^D) = 1: bit 0 of the middle
    // pair is exchanged, and the search goes on two words later.
    uint32_t w[] = {0, 1, 2, 1, 2, 3, 3};
    FixSkew(w, 7);
    EXPECT_EQ(std::vector<uint32_t>(w, w + 7), (std::vector<uint32_t>{0, 0, 3, 1, 2, 3, 3}));

    CRunList runs;
    const uint32_t block[] = {4, 4, 5, 5, 5};
    DecodeBlock(block, 5, runs);
    ExpectRuns(runs, {{0, 2, 5}, {4, 5}});

    const uint32_t compressed[] = {RunWord(5), 4, RunWord(3), 5, 6};
    EXPECT_EQ(DecodeCompressedBlock(compressed, 5, 3, 0, runs), 3);  // after word 2
    ExpectRuns(runs, {{0, 3, 4, 5}, {4, 5, 6}});
}

TEST(Gen2StreamDecoder, LocateTriggerOnAnEdge)
{
    // Channel 2 rises at 2030 inside the window.
    CRunList runs;
    runs.Begin();
    runs.Append(2030, 0);
    runs.Append(5000, 4);
    CChangeIndex index(runs);
    index.Build();
    std::vector<uint8_t> program(32, 0);
    auto put = [&](int word, uint32_t v) { std::memcpy(program.data() + 4 * word, &v, 4); };
    put(0, 4);
    put(1, 4);
    put(7, 1u << 12);
    EXPECT_EQ(LocateTrigger(program, index, 7), 2030);
    put(7, (1u << 12) | 0x200 | 0x40);  // A and B: the window's start
    EXPECT_EQ(LocateTrigger(program, index, 7), 2019);
    put(7, (2u << 9) | (1u << 13));  // a pattern compared for equality
    EXPECT_EQ(LocateTrigger(program, index, 7), 2030);
    EXPECT_EQ(LocateTrigger({}, index, 7), 7);
}

}  // namespace
