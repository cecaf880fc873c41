// The run walk asked for its runs one by one (Next, NextButOne, Next and a ForEach that stops,
// mixed at random) against its ForEach: the same runs in the same order, across the changes the
// reader holds at a time and up to the capture end.
#include <gtest/gtest.h>

#include <vector>

#include "RandomLines.h"
#include "framework/RunWalk.h"

namespace {

struct Run {
    LONGLONG start, end;
    bool high;
    bool operator==(const Run&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Run& run)
{
    return out << run.start << "-" << run.end << (run.high ? " high" : " low");
}

std::vector<Run> RunsOfForEach(const CBusReader& line, LONGLONG end)
{
    std::vector<Run> runs;
    CRunWalk(line, 0, end).ForEach([&](LONGLONG s, LONGLONG e, bool high) { runs.push_back({s, e, high}); });
    return runs;
}

// The runs the steps stand at (and a stopping ForEach hands over) against ForEach's, to the last.
void StepAsForEach(const CBusReader& line, LONGLONG end, std::mt19937& random)
{
    const std::vector<Run> expected = RunsOfForEach(line, end);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected.back().end, end);
    CRunWalk walk(line, 0, end);
    size_t at = 0;  // the run of `expected` the walk stands at
    const auto current = [&] { return Run{walk.start, walk.end, walk.high}; };
    ASSERT_EQ(current(), expected[at]);
    for (int step = 0;; ++step) {
        const size_t left = expected.size() - 1 - at;  // runs after the one the walk stands at
        bool more = false, expectedMore = false;
        switch (random() % 3) {
        case 0:
            more = walk.Next();
            expectedMore = left >= 1;
            at += std::min<size_t>(left, 1);
            break;
        case 1:
            // Short of two runs, it stands at the last.
            more = walk.NextButOne();
            expectedMore = left >= 2;
            at += std::min<size_t>(left, 2);
            break;
        default: {
            // A taker that asks for up to a few hundred runs, each checked as it comes; short of
            // them, the walk stands at the last.
            const size_t wanted = 1 + random() % 300;
            size_t taken = 0;
            more = walk.Next() && walk.ForEach([&](LONGLONG s, LONGLONG e, bool high) {
                ++taken;
                if (at + taken >= expected.size()) {
                    ADD_FAILURE() << "step " << step << ": a run after the last";
                    return false;
                }
                EXPECT_EQ((Run{s, e, high}), expected[at + taken]) << "step " << step;
                return taken < wanted;
            });
            expectedMore = wanted <= left;
            EXPECT_EQ(taken, std::min(wanted, left)) << "step " << step;
            at += std::min(wanted, left);
            break;
        }
        }
        ASSERT_EQ(more, expectedMore) << "step " << step;
        ASSERT_EQ(current(), expected[at]) << "step " << step;
        if (!more) break;
    }
    ASSERT_EQ(at, expected.size() - 1);
}

TEST(RunWalk, StepsGiveTheRunsForEachGives)
{
    std::mt19937 random(31);
    // Lines that change every 1 to 3 samples up to every 1 to 200, with a quiet stretch before
    // the end or none; thousands of changes, more than the reader holds at once.
    for (const unsigned gap : {3u, 12u, 40u, 200u}) {
        for (const LONGLONG quiet : {0, 500}) {
            SCOPED_TRACE(::testing::Message() << "gap " << gap << ", quiet " << quiet);
            const LONGLONG end = 60000;
            const CRandomLines lines(1, end, quiet, random, [&](int) { return gap; });
            for (int round = 0; round < 4; ++round)
                StepAsForEach(lines.Line(0), end, random);
        }
    }
}

TEST(RunWalk, ALineThatNeverChangesIsOneRun)
{
    std::mt19937 random(2);
    const CRandomLines lines(1, 1000, 0, random, [](int) { return 0u; });
    CRunWalk walk(lines.Line(0), 0, 1000);
    EXPECT_EQ(walk.start, 0);
    EXPECT_EQ(walk.end, 1000);
    EXPECT_FALSE(walk.high);
    EXPECT_FALSE(walk.Next());
    EXPECT_FALSE(walk.NextButOne());
    EXPECT_EQ(walk.end, 1000);
}

}  // namespace
