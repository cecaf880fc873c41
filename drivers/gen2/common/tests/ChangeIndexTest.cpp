// The change index and the filtered searches against a brute-force scan of the samples.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "ChangeIndex.h"

namespace {

using namespace gen2;

// A random capture: busy low channels, channels that change rarely (so that whole blocks of the
// index hold no change of them), and constant high channels.
CRunList RandomCapture(std::mt19937& rng, size_t runs)
{
    CRunList list;
    list.Begin();
    uint32_t value = 0x5A000000;
    int64_t position = 0;
    for (size_t i = 0; i < runs; ++i) {
        position += 1 + int64_t(rng() % 4);
        list.Append(position, value);
        uint32_t flip = 0;
        while (!flip) {
            flip = (rng() % 3 == 0) ? (1u << (rng() % 4)) : 0;    // channels 0-3 busy
            if (rng() % 700 == 0) flip |= 1u << (8 + rng() % 4);  // channels 8-11 rare
            if (rng() % 20000 == 0) flip |= 1u << 16;             // channel 16 very rare
        }
        value ^= flip;
    }
    return list;
}

std::vector<uint32_t> Expand(const CRunList& runs)
{
    std::vector<uint32_t> samples;
    for (size_t r = 0; r < runs.RunCount(); ++r)
        samples.insert(samples.end(), size_t(runs.positions[r + 1] - runs.positions[r]), runs.values[r]);
    return samples;
}

bool BruteNext(const std::vector<uint32_t>& s, int64_t& pos, uint32_t mask)
{
    for (size_t p = size_t(pos) + 1; p < s.size(); ++p) {
        if ((s[p] ^ s[size_t(pos)]) & mask) {
            pos = int64_t(p);
            return true;
        }
    }
    return false;
}

bool BrutePrev(const std::vector<uint32_t>& s, int64_t& pos, uint32_t mask)
{
    for (int64_t p = pos - 1; p >= 0; --p) {
        if ((s[size_t(p)] ^ s[size_t(pos)]) & mask) {
            pos = p;
            return true;
        }
    }
    return false;
}

// The glitch filter's rule stated on the samples: the first change that begins a stretch longer
// than W with a value other than the start's; the last change when none does.
int64_t BruteFilteredNext(const std::vector<uint32_t>& s, int64_t start, uint32_t mask, uint32_t w)
{
    int64_t candidate = start;
    if (!BruteNext(s, candidate, mask)) return start;
    const uint32_t v0 = s[size_t(start)] & mask;
    for (;;) {
        int64_t next = candidate;
        const bool more = BruteNext(s, next, mask);
        const int64_t length = (more ? next : int64_t(s.size())) - candidate;
        if (length > int64_t(w) && (s[size_t(candidate)] & mask) != v0) return candidate;
        if (!more) return candidate;
        candidate = next;
    }
}

int64_t BruteFilteredPrev(const std::vector<uint32_t>& s, int64_t start, uint32_t mask, uint32_t w)
{
    int64_t candidate = start;
    if (!BrutePrev(s, candidate, mask)) return start;
    const uint32_t v0 = s[size_t(start)] & mask;
    for (;;) {
        int64_t previous = candidate;
        const bool more = BrutePrev(s, previous, mask);
        const int64_t length = candidate - (more ? previous : -1);
        if (length > int64_t(w) && (s[size_t(candidate)] & mask) != v0) return candidate;
        if (!more) return candidate;
        candidate = previous;
    }
}

const uint32_t kMasks[] = {0x1, 0x8, 0xF, 0x100, 0xF00, 0x10000, 0x10001, 0xFF000000, 0xFFFFFFFF};

TEST(Gen2ChangeIndex, SearchesMatchABruteForceScan)
{
    std::mt19937 rng(20101220);
    for (size_t runs : {size_t(1), size_t(2), size_t(9), size_t(11), size_t(12345), size_t(60001)}) {
        CRunList list = RandomCapture(rng, runs);
        ASSERT_TRUE(list.IsConsistent());
        CChangeIndex index(list);
        index.Build();
        const std::vector<uint32_t> samples = Expand(list);
        if (samples.size() < 3) {
            EXPECT_FALSE(index.IsBuilt());
            int64_t p = 0;
            EXPECT_EQ(FilteredNextChange(index, list, &p, 1, 0), 0xFFFFFFFFu);
            EXPECT_EQ(p, 0);
            continue;
        }
        ASSERT_TRUE(index.IsBuilt());
        for (int trial = 0; trial < 400; ++trial) {
            const uint32_t mask = kMasks[rng() % std::size(kMasks)];
            const int64_t start = int64_t(rng() % samples.size());
            int64_t expected = start, got = start;
            uint32_t value = 0;
            const bool found = BruteNext(samples, expected, mask);
            EXPECT_EQ(index.NextChange(&got, &value, mask), found) << runs << " " << start << " " << mask;
            EXPECT_EQ(got, expected) << runs << " next from " << start << " mask " << mask;
            EXPECT_EQ(value, samples[size_t(start)] & mask);

            expected = start;
            got = start;
            const bool foundBack = BrutePrev(samples, expected, mask);
            EXPECT_EQ(index.PrevChange(&got, &value, mask), foundBack);
            EXPECT_EQ(got, expected) << runs << " prev from " << start << " mask " << mask;
        }
    }
}

TEST(Gen2ChangeIndex, GlitchFilterMatchesTheRuleOnTheSamples)
{
    std::mt19937 rng(8351);
    CRunList list = RandomCapture(rng, 20000);
    CChangeIndex index(list);
    index.Build();
    const std::vector<uint32_t> samples = Expand(list);
    for (uint32_t w : {1u, 2u, 3u, 6u}) {
        for (int trial = 0; trial < 300; ++trial) {
            const uint32_t mask = kMasks[rng() % 6];
            const int64_t start = int64_t(rng() % samples.size());
            int64_t got = start;
            FilteredNextChange(index, list, &got, mask, w);
            EXPECT_EQ(got, BruteFilteredNext(samples, start, mask, w)) << "next w " << w << " from " << start;
            got = start;
            FilteredPrevChange(index, list, &got, mask, w);
            EXPECT_EQ(got, BruteFilteredPrev(samples, start, mask, w)) << "prev w " << w << " from " << start;
        }
    }
}

TEST(Gen2ChangeIndex, EdgeCases)
{
    // Channel 0: 0 for 10 samples, a one-sample pulse, then 0 again for 10, then 1 for 10.
    CRunList list;
    list.Begin();
    list.Append(10, 0x10);
    list.Append(11, 0x11);
    list.Append(21, 0x10);
    list.Append(31, 0x11);
    CChangeIndex index(list);
    int64_t p = 0;
    EXPECT_EQ(FilteredNextChange(index, list, &p, 1, 0), 0xFFFFFFFFu);  // not built yet
    EXPECT_EQ(p, 0);
    index.Build();
    EXPECT_EQ(FilteredNextChange(index, list, &p, 1, 0), 0u);
    EXPECT_EQ(p, 10);
    p = 0;
    FilteredNextChange(index, list, &p, 1, 2);  // the pulse is stepped over
    EXPECT_EQ(p, 21);
    // Channels that never change: nothing found, the position stays and the value is theirs.
    p = 5;
    EXPECT_EQ(FilteredNextChange(index, list, &p, 0x30, 0), 0x10u);
    EXPECT_EQ(p, 5);
    p = 25;
    EXPECT_EQ(FilteredPrevChange(index, list, &p, 0x10, 0), 0x10u);
    EXPECT_EQ(p, 25);
    // In the last run there is no later change: unchanged.
    p = 25;
    FilteredNextChange(index, list, &p, 1, 0);
    EXPECT_EQ(p, 25);
    // A change in the last partial block of 10 runs is found.
    p = 30;
    EXPECT_EQ(FilteredPrevChange(index, list, &p, 1, 0), 1u);
    EXPECT_EQ(p, 20);
}

// The QXK8322A store's index builds in the caller's thread when asked to, else in a worker.
TEST(Gen2ChangeIndex, TheBackgroundIndexBuildsInlineOrInAWorker)
{
    std::mt19937 rng(7);
    const CRunList runs = RandomCapture(rng, 50000);
    CBackgroundChangeIndex index(runs);
    index.SetBuildInline(true);
    EXPECT_TRUE(index.IsBuildInline());
    index.StartBuild();
    EXPECT_TRUE(index.IsBuilt());  // no worker: built on return
    index.Reset();
    index.SetBuildInline(false);
    index.StartBuild();
    for (int i = 0; i < 100000 && index.BuildRunning(); ++i)
        std::this_thread::yield();
    EXPECT_TRUE(index.IsBuilt());
    int64_t position = 0;
    uint32_t value = 0;
    EXPECT_TRUE(index.NextChange(&position, &value, 0xFFFFFFFF));
}

TEST(Gen2ChangeIndex, RunListConsistency)
{
    CRunList list;
    EXPECT_TRUE(list.IsConsistent());
    list.positions = {0, 5, 5};
    list.values = {1, 2};
    EXPECT_FALSE(list.IsConsistent());  // an empty run
    list.positions = {0, 5};
    EXPECT_FALSE(list.IsConsistent());  // positions and values disagree
    list.positions = {1, 5, 6};
    EXPECT_FALSE(list.IsConsistent());
    list.positions = {0, 5, 6};
    EXPECT_TRUE(list.IsConsistent());
}

}  // namespace
