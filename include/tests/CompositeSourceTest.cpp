#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "CompositeSource.h"
#include "EmptySource.h"
#include "FakeGroupData.h"
#include "MaskPrinter.h"
#include "platform/core/Exceptions.h"

namespace {

constexpr LONGLONG kEnd = 100;

// Group 0 changes bit 0 at 10 and 60; group 1 changes bit 0 at 30, bit 1 at 80; group 2 never.
class CompositeSourceTest : public ::testing::Test {
protected:
    CompositeSourceTest()
    {
        CGetData* parts[] = {&group0, &group1, &group2};
        source.SetParts(parts, 3);
    }

    ChannelMask MaskOf(DWORD word0, DWORD word1, DWORD word2 = 0) { return ChannelMask{{word0, word1, word2}}; }

    FakeGroupData group0{{{0, 0x0}, {10, 0x1}, {60, 0x0}}, kEnd};
    FakeGroupData group1{{{0, 0x0}, {30, 0x1}, {80, 0x3}}, kEnd};
    FakeGroupData group2{{{0, 0xAA}}, kEnd};
    CCompositeSource source;
};

}  // namespace

TEST_F(CompositeSourceTest, SampleJoinsTheGroups)
{
    EXPECT_EQ(source.GetSample(85), MaskOf(0x0, 0x3, 0xAA));
    EXPECT_EQ(source.GetEnd(), kEnd);
}

TEST_F(CompositeSourceTest, NextChangeTakesTheNearestLaterChangeOfAnyGroup)
{
    struct Case {
        LONGLONG from;
        ChannelMask mask;
        LONGLONG to;
    };
    const Case cases[] = {
        {0, MaskOf(1, 1), 10},
        {10, MaskOf(1, 1), 30},
        {30, MaskOf(1, 1), 60},
        {60, MaskOf(1, 1), 60},  // group 1's change at 80 is outside the mask: nothing after
        {60, MaskOf(1, 3), 80},
        {80, MaskOf(1, 3), 80},
        {0, MaskOf(0, 2), 80},
        {0, MaskOf(0, 0, 0xFF), 0},
        {kEnd - 1, MaskOf(1, 3), kEnd - 1},  // the last sample
    };
    for (const Case& c : cases) {
        LONGLONG position = c.from;
        const ChannelMask sample = source.NextChange(&position, c.mask);
        EXPECT_EQ(position, c.to) << "from " << c.from;
        EXPECT_EQ(sample, source.GetSample(c.to)) << "from " << c.from;
    }
}

TEST_F(CompositeSourceTest, PrevChangeTakesTheNearestEarlierChange)
{
    struct Case {
        LONGLONG from;
        ChannelMask mask;
        LONGLONG to;
    };
    const Case cases[] = {
        {99, MaskOf(1, 3), 79},  // group 1's run before 80 ends at 79; group 0's at 59
        {79, MaskOf(1, 3), 59}, {59, MaskOf(1, 3), 29},
        {29, MaskOf(1, 3), 9},  {9, MaskOf(1, 3), 9},  // nothing before: unchanged
        {99, MaskOf(1, 0), 59}, {0, MaskOf(1, 3), 0},  // the first sample
    };
    for (const Case& c : cases) {
        LONGLONG position = c.from;
        const ChannelMask sample = source.PrevChange(&position, c.mask);
        EXPECT_EQ(position, c.to) << "from " << c.from;
        EXPECT_EQ(sample, source.GetSample(c.to)) << "from " << c.from;
    }
}

TEST_F(CompositeSourceTest, PrevChangeEndingAtSampleZeroIsNoChange)
{
    FakeGroupData pulseAtStart{{{0, 0x1}, {1, 0x0}}, kEnd};
    CGetData* parts[] = {&pulseAtStart};
    source.SetParts(parts, 1);
    LONGLONG position = 50;
    source.PrevChange(&position, MaskOf(1, 0));
    EXPECT_EQ(position, 50);
}

TEST_F(CompositeSourceTest, SearchesAskOnlyTheGroupsOfTheMask)
{
    LONGLONG position = 0;
    source.NextChange(&position, MaskOf(0, 1));
    position = 50;
    source.PrevChange(&position, MaskOf(0, 1));
    EXPECT_EQ(group0.searchCalls, 0);
    EXPECT_EQ(group1.searchCalls, 2);
    EXPECT_EQ(group2.searchCalls, 0);
}

TEST_F(CompositeSourceTest, WalkingAMaskAcrossGroupsVisitsEveryEdgeOnce)
{
    std::vector<LONGLONG> edges;
    LONGLONG position = 0;
    for (;;) {
        const LONGLONG before = position;
        source.NextChange(&position, MaskOf(1, 3, 0xFF));
        if (position == before) break;
        edges.push_back(position);
    }
    EXPECT_EQ(edges, (std::vector<LONGLONG>{10, 30, 60, 80}));
}

TEST_F(CompositeSourceTest, PositionsOutsideTheCaptureNeverReachTheDriver)
{
    for (LONGLONG position : {LONGLONG{-1}, kEnd, kEnd + 5}) {
        EXPECT_EQ(source.GetSample(position), ChannelMask{});
        LONGLONG moved = position;
        EXPECT_EQ(source.NextChange(&moved, MaskOf(1, 1)), ChannelMask{});
        EXPECT_EQ(source.PrevChange(&moved, MaskOf(1, 1)), ChannelMask{});
        EXPECT_EQ(moved, position);
    }
    EXPECT_EQ(group0.sampleCalls + group0.searchCalls, 0);
}

namespace {

// A faulty group whose searches answer with a fixed position whatever they are asked.
class JumpingGroup final : public CGetData {
public:
    explicit JumpingGroup(LONGLONG answer) : m_answer(answer) {}
    DWORD GetSample(LONGLONG) override { return 0; }
    DWORD NextChange(LONGLONG* position, DWORD) override
    {
        *position = m_answer;
        return 0;
    }
    DWORD PrevChange(LONGLONG* position, DWORD) override
    {
        *position = m_answer;
        return 0;
    }
    LONGLONG GetEnd() override { return kEnd; }

private:
    LONGLONG m_answer;
};

}  // namespace

TEST(CompositeSource, AnswersOutsideTheSearchDirectionAreIgnored)
{
    struct Case {
        LONGLONG answer;
        LONGLONG from;
    };
    const Case cases[] = {{20, 50}, {kEnd, 50}, {-5, 50}, {70, 50}, {50, 50}};
    for (const Case& c : cases) {
        JumpingGroup group(c.answer);
        CGetData* parts[] = {&group};
        CCompositeSource source;
        source.SetParts(parts, 1);
        LONGLONG position = c.from;
        source.NextChange(&position, ChannelMask{{1}});
        EXPECT_EQ(position, c.answer > c.from && c.answer < kEnd ? c.answer : c.from) << c.answer;
        position = c.from;
        source.PrevChange(&position, ChannelMask{{1}});
        EXPECT_EQ(position, c.answer > 0 && c.answer < c.from ? c.answer : c.from) << c.answer;
    }
}

TEST(CompositeSource, WithoutPartsItIsAnEmptyCapture)
{
    CCompositeSource source;
    EXPECT_EQ(source.GetPartCount(), 0);
    EXPECT_EQ(source.GetEnd(), 0);
    EXPECT_EQ(source.GetTriggerPos(), 0);
    LONGLONG position = 0;
    EXPECT_EQ(source.NextChange(&position, ~ChannelMask{}), ChannelMask{});
    EXPECT_EQ(position, 0);
    source.SetTriggerPos(1234);
    EXPECT_EQ(source.GetTriggerPos(), 1234);
}

TEST(CompositeSource, AMissingGroupReadsLow)
{
    FakeGroupData group1{{{0, 0x5}, {20, 0x4}}, kEnd};
    CGetData* parts[] = {nullptr, &group1, nullptr};
    CCompositeSource source;
    source.SetParts(parts, 3);
    EXPECT_EQ(source.GetEnd(), kEnd);
    EXPECT_EQ(source.GetSample(3), (ChannelMask{{0, 0x5, 0}}));
    LONGLONG position = 3;
    source.NextChange(&position, ~ChannelMask{});
    EXPECT_EQ(position, 20);
}

TEST(CompositeSource, PartCountOutsideTheAnalyzerIsRejected)
{
    CCompositeSource source;
    CGetData* parts[9] = {};
    EXPECT_THROW(source.SetParts(parts, 9), CInvalidArgException);
    EXPECT_THROW(source.SetParts(parts, -1), CInvalidArgException);
    EXPECT_THROW(source.SetParts(nullptr, 1), CInvalidArgException);
    source.SetParts(nullptr, 0);
    EXPECT_EQ(source.GetPartCount(), 0);
}

TEST(EmptySource, FixedAnswers)
{
    CEmptySource source;
    LONGLONG position = 5;
    EXPECT_EQ(source.NextChange(&position, ~ChannelMask{}), ChannelMask{});
    EXPECT_EQ(source.PrevChange(&position, ~ChannelMask{}), ChannelMask{});
    EXPECT_EQ(position, 5);
    EXPECT_EQ(source.GetSample(5), ChannelMask{});
    EXPECT_EQ(source.GetEnd(), 0);
    EXPECT_EQ(source.GetTriggerPos(), 10);
}

namespace {

// Four groups with changes at scattered positions, and a source built afresh for every search
// (nothing remembered) to compare the walking source with.
struct ScatteredCapture {
    ScatteredCapture()
    {
        unsigned seed = 7;
        for (int g = 0; g < 4; ++g) {
            std::vector<FakeGroupData::Run> runs{{0, 0}};
            for (LONGLONG p = 1 + g; p < kLength;
                 p += 1 + static_cast<LONGLONG>((seed = seed * 1103515245 + 12345) >> 28))
                runs.push_back({p, runs.back().value ^ (1u << ((seed >> 8) % 3))});
            groups.emplace_back(std::move(runs), kLength);
        }
        reference = groups;
        for (auto& g : groups)
            parts.push_back(&g);
        for (auto& g : reference)
            referenceParts.push_back(&g);
        walking.SetParts(parts.data(), 4);
    }
    LONGLONG FreshSearch(LONGLONG position, const ChannelMask& mask, bool next)
    {
        CCompositeSource fresh;
        fresh.SetParts(referenceParts.data(), 4);
        next ? fresh.NextChange(&position, mask) : fresh.PrevChange(&position, mask);
        return position;
    }
    int SearchCalls() const
    {
        int calls = 0;
        for (const auto& g : groups)
            calls += g.searchCalls;
        return calls;
    }
    // The changes of each group on its own under the mask, added up.
    int GroupChanges(const ChannelMask& mask)
    {
        int changes = 0;
        for (int g = 0; g < 4; ++g) {
            FakeGroupData copy = reference[static_cast<size_t>(g)];
            for (LONGLONG position = 0;;) {
                const LONGLONG before = position;
                copy.NextChange(&position, mask.Words[g]);
                if (position == before) break;
                ++changes;
            }
        }
        return changes;
    }
    static constexpr LONGLONG kLength = 2000;
    std::vector<FakeGroupData> groups, reference;
    std::vector<CGetData*> parts, referenceParts;
    CCompositeSource walking;
};

}  // namespace

TEST(CompositeSourceWalk, WalksGiveTheSameAnswersAsFreshSearchesAndAskEachGroupOncePerChange)
{
    const ChannelMask masks[] = {ChannelMask{{1, 1, 1, 1}}, ChannelMask{{2, 0, 4, 0}}, ChannelMask{{7, 7, 0, 7}}};
    for (const ChannelMask& mask : masks) {
        ScatteredCapture capture;
        std::vector<LONGLONG> walked;
        LONGLONG position = 0;
        for (;;) {
            const LONGLONG expected = capture.FreshSearch(position, mask, true);
            capture.walking.NextChange(&position, mask);
            ASSERT_EQ(position, expected);
            if (walked.size() > 0 && walked.back() == position) break;
            walked.push_back(position);
        }
        for (auto& g : capture.groups)
            g.searchCalls = 0;
        for (;;) {  // and back again
            const LONGLONG expected = capture.FreshSearch(position, mask, false);
            const LONGLONG before = position;
            capture.walking.PrevChange(&position, mask);
            ASSERT_EQ(position, expected);
            if (position == before) break;
        }
        // Backwards too, each group is asked once per change of its own and once more at the end.
        EXPECT_LE(capture.SearchCalls(), capture.GroupChanges(mask) + 4);
    }
}

TEST(CompositeSourceWalk, ForwardWalkAsksEachGroupOncePerOwnChange)
{
    ScatteredCapture capture;
    const ChannelMask mask{{1, 1, 1, 1}};
    int changes = 0;
    for (LONGLONG position = 0;;) {
        const LONGLONG before = position;
        capture.walking.NextChange(&position, mask);
        if (position == before) break;
        ++changes;
    }
    // Without remembering, every change would ask all four groups.
    EXPECT_LE(capture.SearchCalls(), capture.GroupChanges(mask) + 4);
    EXPECT_LT(capture.SearchCalls(), 2 * changes);
}

TEST(CompositeSourceWalk, ANewCaptureIsNotAnsweredFromTheOldOne)
{
    FakeGroupData first{{{0, 0}, {10, 1}}, kEnd};
    FakeGroupData second{{{0, 0}, {20, 1}}, kEnd};
    FakeGroupData other{{{0, 0}, {50, 1}}, kEnd};
    CGetData* parts[] = {&first, &other};
    CCompositeSource source;
    source.SetParts(parts, 2);
    const ChannelMask mask{{1, 1}};
    LONGLONG position = 0;
    source.NextChange(&position, mask);
    EXPECT_EQ(position, 10);
    // The driver's groups now hold a capture of the same length: the document writes the new
    // trigger position, and nothing of the old capture is used again.
    first = std::move(second);
    source.SetTriggerPos(0);
    position = 0;
    source.NextChange(&position, mask);
    EXPECT_EQ(position, 20);
}

namespace {

// A faulty group: its samples are right, but every search answers a position the wrong way or
// past the capture.
class MisleadingGroup final : public CGetData, public IChangeBatch {
public:
    explicit MisleadingGroup(FakeGroupData samples) : m_samples(std::move(samples)) {}
    DWORD GetSample(LONGLONG position) override { return m_samples.GetSample(position); }
    DWORD NextChange(LONGLONG* position, DWORD) override
    {
        *position = (++m_calls % 2) != 0 ? *position - 1 - m_calls % 5 : GetEnd() + m_calls % 3;
        return 0xDEADBEEF;
    }
    DWORD PrevChange(LONGLONG* position, DWORD) override
    {
        *position = (++m_calls % 2) != 0 ? *position + 1 + m_calls % 5 : -1 - m_calls % 3;
        return 0xDEADBEEF;
    }
    LONGLONG GetEnd() override { return m_samples.GetEnd(); }
    // Batches of positions going backwards, standing still or past the end.
    int NextChanges(LONGLONG* position, DWORD, LONGLONG* positions, DWORD* samples, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const LONGLONG kind = (++m_calls + i) % 3;
            positions[i] = kind == 0 ? *position - 1 : kind == 1 ? *position : GetEnd() + i;
            samples[i] = 0xDEADBEEF;
        }
        return count;
    }

private:
    FakeGroupData m_samples;
    LONGLONG m_calls = 0;
};

// A random capture of up to eight groups, some missing and some misleading, read two ways: by the
// composite source and by brute force over the samples (what every answer must be).
struct RandomCapture {
    // longest: the most samples; batchedAlways: every group hands out batches (else about half).
    explicit RandomCapture(std::mt19937& random, int longest = 150, bool batchedAlways = false)
        : count(Pick(random, 1, ChannelMask::kWords))
    {
        const LONGLONG length = Pick(random, 1, longest);
        static const DWORD kBits[] = {0x1, 0x2, 0x4, 0x80000000u};
        std::vector<CGetData*> parts;
        for (int g = 0; g < count; ++g) {
            std::vector<FakeGroupData::Run> runs{{0, static_cast<DWORD>(random())}};
            const int gap = Pick(random, 1, 20);  // dense and sparse groups
            for (LONGLONG p = Pick(random, 1, gap); p < length; p += Pick(random, 1, gap))
                runs.push_back({p, runs.back().value ^ kBits[Pick(random, 0, 3)]});
            samples.emplace_back(std::move(runs), length);
            const int kind = Pick(random, 0, 7);
            kinds.push_back(kind == 0 ? Kind::Missing : kind == 1 ? Kind::Misleading : Kind::Sound);
        }
        std::vector<IChangeBatch*> batches;  // about half the groups hand out batches
        for (int g = 0; g < count; ++g) {
            const bool batched = Pick(random, 0, 1) == 1 || batchedAlways;
            if (kinds[g] == Kind::Misleading) misleading.push_back(std::make_unique<MisleadingGroup>(samples[g]));
            if (kinds[g] == Kind::Sound) {
                sound.push_back(std::make_unique<FakeGroupData>(samples[g]));
                sound.back()->answersMasked = g % 2 == 1;
                sound.back()->vouchesSound = g / 2 % 2 == 0;  // its batches' ends are checked alone
            }
            parts.push_back(kinds[g] == Kind::Missing      ? nullptr
                            : kinds[g] == Kind::Misleading ? static_cast<CGetData*>(misleading.back().get())
                                                           : sound.back().get());
            batches.push_back(!batched || kinds[g] == Kind::Missing ? nullptr
                              : kinds[g] == Kind::Misleading ? static_cast<IChangeBatch*>(misleading.back().get())
                                                             : sound.back().get());
        }
        end = std::any_of(kinds.begin(), kinds.end(), [](Kind k) { return k != Kind::Missing; }) ? length : 0;
        source.SetParts(parts.data(), count, batches.data());
    }

    static int Pick(std::mt19937& random, int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(random);
    }
    static ChannelMask RandomMask(std::mt19937& random)
    {
        static const DWORD kWords[] = {0, 0, 0x1, 0x2, 0x5, 0x80000000u, 0xFFFFFFFFu};
        ChannelMask mask;
        for (DWORD& word : mask.Words)
            word = kWords[Pick(random, 0, 6)];
        return mask;
    }

    ChannelMask Sample(LONGLONG position)
    {
        ChannelMask sample;
        if (position < 0 || position >= end) return sample;
        for (int g = 0; g < count; ++g)
            if (kinds[g] != Kind::Missing) sample.Words[g] = samples[g].GetSample(position);
        return sample;
    }
    // The nearest position in the search's direction whose sample differs under the mask from the
    // sample at the start; misleading groups cannot take part, and sample 0 is never a change back.
    LONGLONG Search(LONGLONG from, ChannelMask mask, bool next)
    {
        if (from < 0 || from >= end) return from;
        for (int g = 0; g < ChannelMask::kWords; ++g)
            if (g >= count || kinds[g] != Kind::Sound) mask.Words[g] = 0;
        const ChannelMask start = Sample(from) & mask;
        for (LONGLONG p = next ? from + 1 : from - 1; next ? p < end : p > 0; p += next ? 1 : -1)
            if ((Sample(p) & mask) != start) return p;
        return from;
    }

    enum class Kind { Sound, Missing, Misleading };
    int count;
    LONGLONG end = 0;
    std::vector<FakeGroupData> samples;
    std::vector<Kind> kinds;
    std::vector<std::unique_ptr<FakeGroupData>> sound;
    std::vector<std::unique_ptr<MisleadingGroup>> misleading;
    CCompositeSource source;
};

}  // namespace

// Walks forwards, backwards and in mixed steps (with jumps, samples read between, masks and captures
// changing) give the brute-force answers, whatever the source remembers between the steps.
TEST(CompositeSourceWalk, EveryStepAnswersAsABruteForceReadingDoes)
{
    enum class Walk { Forward, Backward, Mixed };
    for (unsigned seed = 1; seed <= 150; ++seed) {
        for (Walk walk : {Walk::Forward, Walk::Backward, Walk::Mixed}) {
            std::mt19937 random(seed);
            RandomCapture capture(random);
            ChannelMask mask = RandomCapture::RandomMask(random);
            LONGLONG position = walk == Walk::Backward ? capture.end - 1 : 0;
            for (int step = 0; step < 2 * capture.end + 4; ++step) {
                bool next = walk == Walk::Forward || (walk == Walk::Mixed && random() % 2 == 0);
                if (walk == Walk::Mixed) {
                    const int event = RandomCapture::Pick(random, 0, 19);
                    if (event == 0) position = RandomCapture::Pick(random, -1, static_cast<int>(capture.end));
                    if (event == 1) mask = RandomCapture::RandomMask(random);
                    if (event == 2) capture.source.SetTriggerPos(step);
                    const LONGLONG probe = event == 3 ? RandomCapture::Pick(random, 0, 200) : position;
                    ASSERT_EQ(capture.source.GetSample(probe), capture.Sample(probe)) << "seed " << seed;
                }
                const LONGLONG expected = capture.Search(position, mask, next);
                const LONGLONG from = position;
                const ChannelMask sample =
                    next ? capture.source.NextChange(&position, mask) : capture.source.PrevChange(&position, mask);
                ASSERT_EQ(position, expected) << "seed " << seed << " from " << from << (next ? " next" : " prev");
                ASSERT_EQ(sample, capture.Sample(position)) << "seed " << seed << " at " << position;
                if (walk != Walk::Mixed && position == from) break;
            }
        }
    }
}

// A batch of changes is what NextChange one step after another finds, batch after batch, whatever
// the batch's size and wherever the walk starts: short captures in small batches, and captures
// long enough that a batch reads each group many times over.
TEST(CompositeSourceWalk, ABatchOfChangesIsTheStepsOneAfterAnother)
{
    struct Kind {
        unsigned seeds;
        int longest;
        int mostBatch;
        bool batchedAlways;
    };
    for (const Kind kind : {Kind{200, 150, 5, false}, Kind{60, 5000, 1200, true}})
        for (unsigned seed = 1; seed <= kind.seeds; ++seed) {
            std::mt19937 random(seed);
            RandomCapture capture(random, kind.longest, kind.batchedAlways);
            const ChannelMask mask = RandomCapture::RandomMask(random);
            const int batch = RandomCapture::Pick(random, 1, kind.mostBatch);
            const LONGLONG start = RandomCapture::Pick(random, -1, static_cast<int>(capture.end));
            std::vector<LONGLONG> positions(static_cast<size_t>(batch));
            // Batch after batch from start under walkMask until one comes short; sampleIs(i, at)
            // checks change i's sample.
            const auto walkInBatches = [&](const ChannelMask& walkMask, auto read, auto sampleIs) {
                for (LONGLONG position = start;;) {
                    const LONGLONG from = position;
                    const int found = read(&position);
                    LONGLONG expected = from;
                    for (int i = 0; i < found; ++i) {
                        expected = capture.Search(expected, walkMask, true);
                        ASSERT_EQ(positions[i], expected) << "seed " << seed << " change " << i << " after " << from;
                        ASSERT_TRUE(sampleIs(i, expected)) << "seed " << seed << " at " << expected;
                    }
                    ASSERT_EQ(position, expected) << "seed " << seed;
                    if (found < batch) {
                        ASSERT_EQ(capture.Search(expected, walkMask, true), expected)
                            << "seed " << seed << ": a change left";
                        return;
                    }
                }
            };
            std::vector<ChannelMask> samples(static_cast<size_t>(batch));
            walkInBatches(
                mask,
                [&](LONGLONG* position) {
                    return capture.source.NextChanges(position, mask, positions.data(), samples.data(), batch);
                },
                [&](int i, LONGLONG at) { return samples[size_t(i)] == capture.Sample(at); });
            // The same walk under the mask's channels of one group, in that group's words.
            const int group = RandomCapture::Pick(random, 0, ChannelMask::kWords - 1);
            ChannelMask groupMask;
            groupMask.Words[group] = mask.Words[group];
            std::vector<DWORD> words(static_cast<size_t>(batch));
            walkInBatches(
                groupMask,
                [&](LONGLONG* position) {
                    return capture.source.NextGroupChanges(position, group, groupMask.Words[group], positions.data(),
                                                           words.data(), batch);
                },
                [&](int i, LONGLONG at) { return words[size_t(i)] == capture.Sample(at).Words[group]; });
        }
}

namespace {

// A group whose every sample is a change, handed out in batches that go wrong at change `faultAt`:
// from there on each position is a fault made from the one before it.
class FaultInBatch final : public CGetData, public IChangeBatch {
public:
    FaultInBatch(int faultAt, LONGLONG (*fault)(LONGLONG before, LONGLONG end)) : m_faultAt(faultAt), m_fault(fault) {}
    DWORD GetSample(LONGLONG position) override { return DWORD(position) * 2654435761u; }
    DWORD NextChange(LONGLONG* position, DWORD) override
    {
        if (*position + 1 < kEnd) ++*position;
        return GetSample(*position);
    }
    DWORD PrevChange(LONGLONG* position, DWORD) override { return GetSample(*position); }
    LONGLONG GetEnd() override { return kEnd; }
    int NextChanges(LONGLONG* position, DWORD, LONGLONG* positions, DWORD* samples, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const LONGLONG before = i == 0 ? *position : positions[i - 1];
            positions[i] = i < m_faultAt ? before + 1 : m_fault(before, kEnd);
            samples[i] = GetSample(positions[i]);
        }
        return count;
    }

    static constexpr LONGLONG kEnd = 5000;

private:
    int m_faultAt;
    LONGLONG (*m_fault)(LONGLONG before, LONGLONG end);
};

}  // namespace

// A batch is handed out up to its first faulty position and the walk ends there, wherever in the
// batch the faults begin, whichever group holds them and whatever they are: positions going back,
// standing still, at or past the end, below 0, and far-off ones, among them steps of a quarter of
// the position range that come round to a position just after the start (each step forwards if
// only the differences were looked at).
TEST(CompositeSourceWalk, ABatchEndsAtItsFirstFaultyPosition)
{
    using Fault = LONGLONG (*)(LONGLONG, LONGLONG);
    const Fault faults[] = {
        [](LONGLONG before, LONGLONG) { return before - 1; },
        [](LONGLONG before, LONGLONG) { return before; },
        [](LONGLONG, LONGLONG end) { return end; },
        [](LONGLONG, LONGLONG end) { return end + 3; },
        [](LONGLONG, LONGLONG) { return LONGLONG{-1}; },
        [](LONGLONG, LONGLONG) { return INT64_MIN; },
        [](LONGLONG, LONGLONG) { return INT64_MAX; },
        [](LONGLONG before, LONGLONG) { return LONGLONG(uint64_t(before) + (uint64_t{1} << 62) + 1); },
        [](LONGLONG before, LONGLONG) { return LONGLONG(uint64_t(before) + (uint64_t{1} << 63) + 1); },
    };
    for (int part : {0, 1, 3, 4, 7})
        for (int count : {1, 4, 7, 64, 300})
            for (int faultAt = 0; faultAt <= std::min(count, 9); ++faultAt)
                for (size_t f = 0; f < std::size(faults); ++f) {
                    SCOPED_TRACE(testing::Message()
                                 << "group " << part << ", batch of " << count << ", fault " << f << " at " << faultAt);
                    FaultInBatch group(faultAt, faults[f]);
                    std::vector<CGetData*> parts(size_t(part) + 1, nullptr);
                    std::vector<IChangeBatch*> batches(size_t(part) + 1, nullptr);
                    parts[size_t(part)] = &group;
                    batches[size_t(part)] = &group;
                    CCompositeSource source;
                    source.SetParts(parts.data(), part + 1, batches.data());
                    ChannelMask mask;
                    mask.Words[part] = 1;
                    std::vector<LONGLONG> positions(static_cast<size_t>(count));
                    std::vector<ChannelMask> samples(static_cast<size_t>(count));
                    LONGLONG position = 100;
                    const int found = source.NextChanges(&position, mask, positions.data(), samples.data(), count);
                    ASSERT_EQ(found, std::min(faultAt, count));
                    for (int i = 0; i < found; ++i) {
                        ASSERT_EQ(positions[size_t(i)], 101 + i);
                        ChannelMask sample;
                        sample.Words[part] = group.GetSample(101 + i);
                        ASSERT_EQ(samples[size_t(i)], sample) << "change " << i;
                    }
                    ASSERT_EQ(position, 100 + found);
                    // In the group's words alike.
                    std::vector<DWORD> words(static_cast<size_t>(count));
                    position = 100;
                    ASSERT_EQ(source.NextGroupChanges(&position, part, 1, positions.data(), words.data(), count),
                              found);
                    for (int i = 0; i < found; ++i) {
                        ASSERT_EQ(positions[size_t(i)], 101 + i);
                        ASSERT_EQ(words[size_t(i)], group.GetSample(101 + i)) << "change " << i;
                    }
                    ASSERT_EQ(position, 100 + found);
                }
}
