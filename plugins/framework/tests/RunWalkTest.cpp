// The run walk against the line's levels sample by sample: every run once, in order, over many of
// the reader's reads, from any start; a visit that stops leaves the walk at the run it did not
// take, for the next ForEach or Next.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RandomLines.h"
#include "framework/RunWalk.h"

namespace {

struct LevelRun {
    LONGLONG start;
    LONGLONG end;
    bool high;
    bool operator==(const LevelRun& other) const
    {
        return start == other.start && end == other.end && high == other.high;
    }
};

void PrintTo(const LevelRun& run, std::ostream* out)
{
    *out << run.start << ".." << run.end << (run.high ? " high" : " low");
}

// The line's runs from `from` up to `end`, told from its level at each sample.
std::vector<LevelRun> RunsBySample(const CBusReader& line, LONGLONG from, LONGLONG end)
{
    std::vector<LevelRun> runs;
    for (LONGLONG at = from; at < end; ++at) {
        const bool high = line.IsHighAt(at) != FALSE;
        if (runs.empty() || runs.back().high != high)
            runs.push_back({at, at + 1, high});
        else
            runs.back().end = at + 1;
    }
    return runs;
}

// A line changing every 1 to 9 samples, long enough for many reads, quiet for its last samples.
constexpr LONGLONG kEnd = 60000;

}  // namespace

TEST(RunWalk, EveryRunOnceFromAnyStart)
{
    std::mt19937 random(7);
    CRandomLines lines(1, kEnd, 500, random, [](int) { return 9u; });
    const CBusReader line = lines.Line(0);
    for (const LONGLONG from : {LONGLONG{0}, LONGLONG{1}, LONGLONG{12345}, kEnd - 600, kEnd - 1}) {
        SCOPED_TRACE(from);
        std::vector<LevelRun> walked;
        CRunWalk walk(line, from, kEnd);
        EXPECT_FALSE(walk.ForEach([&](LONGLONG start, LONGLONG end, bool high) {
            walked.push_back({start, end, high});
        }));
        EXPECT_EQ(walked, RunsBySample(line, from, kEnd));
        EXPECT_FALSE(walk.Next());
    }
}

TEST(RunWalk, AVisitThatStopsLeavesTheWalkAtTheRunItDidNotTake)
{
    std::mt19937 random(8);
    CRandomLines lines(1, kEnd, 500, random, [](int) { return 9u; });
    const CBusReader line = lines.Line(0);
    const std::vector<LevelRun> expected = RunsBySample(line, 0, kEnd);
    // Runs taken a few at a time by visits that stop, the run left stepped over by Next or taken
    // by the next ForEach.
    std::vector<LevelRun> walked;
    CRunWalk walk(line, 0, kEnd);
    for (;;) {
        int left = static_cast<int>(random() % 40);
        const bool stopped = walk.ForEach([&](LONGLONG start, LONGLONG end, bool high) {
            if (left-- == 0) return false;
            walked.push_back({start, end, high});
            return true;
        });
        if (!stopped) break;
        ASSERT_LT(walked.size(), expected.size());
        ASSERT_EQ((LevelRun{walk.start, walk.end, walk.high}), expected[walked.size()]);
        if (random() % 2 == 0) {
            walked.push_back({walk.start, walk.end, walk.high});
            if (!walk.Next()) break;
        }
    }
    EXPECT_EQ(walked, expected);
    EXPECT_FALSE(walk.ForEach([](LONGLONG, LONGLONG, bool) { return true; }));
}
