// The packed runs' layout at its edges: starts two bytes from their block's first, or kept whole
// where a block's runs reach further (widened at any run of the block, by the end marker too),
// blocks opened by the end marker, starts past 2^32 and near the largest; and a group of such
// runs searched as its runs say. A capture of no samples is refused, one of a single sample is one
// run without a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GroupChecks.h"
#include "RunCapture.h"

namespace {

constexpr LONGLONG kFar = LONGLONG{1} << 32;
constexpr size_t kBlock = CPackedRuns::kBlock;

struct Layout {
    const char* name;
    std::vector<LONGLONG> starts;  // the runs' starts, the end marker last
    std::vector<size_t> wide;      // the blocks that keep their starts whole
};

// `count` starts `step` apart from `first` on.
std::vector<LONGLONG> Paced(LONGLONG first, size_t count, LONGLONG step)
{
    std::vector<LONGLONG> starts;
    for (size_t k = 0; k < count; ++k)
        starts.push_back(first + static_cast<LONGLONG>(k) * step);
    return starts;
}

std::vector<LONGLONG> Joined(std::vector<LONGLONG> a, const std::vector<LONGLONG>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Layout> Layouts()
{
    // Block 0's last run 65535 and 65536 samples after its first.
    std::vector<LONGLONG> reachesLimit = Paced(0, kBlock, 3), passesLimit = Paced(0, kBlock, 3);
    reachesLimit.back() = 65535;
    passesLimit.back() = 65536;
    return {
        {"busy runs, the end inside a block", Paced(0, 201, 3), {}},
        {"the end marker opens a block", Paced(0, 2 * kBlock + 1, 1), {}},
        {"a block's last run at the farthest offset", Joined(reachesLimit, {65540}), {}},
        {"a block widened at its last run", Joined(passesLimit, {65540}), {0}},
        {"a block widened at its second run", Joined({0}, Paced(70000, 2 * kBlock, 2)), {0}},
        {"a block widened by the end marker, far after its last run",
         Joined(Paced(0, kBlock + 10, 5), {kFar + 7}),
         {1}},
        {"starts past 2^32, narrow and whole", Joined({0, kFar + 5}, Paced(2 * kFar, 3 * kBlock, 7)), {0}},
        {"a narrow block across 2^32", Joined({0}, Paced(kFar - 100, 2 * kBlock, 1)), {0}},
        {"starts near the largest", Joined({0}, Paced(CPackedRuns::kMaxStart - 200, 150, 1)), {0}},
        {"long runs, every block whole", Paced(0, 3 * kBlock + 2, 70000), {0, 1, 2, 3}},
    };
}

TEST(RunLayout, StartsAndValuesReadBackInEveryBlockForm)
{
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        const size_t count = layout.starts.size() - 1;
        const LONGLONG end = layout.starts.back();
        CPackedRuns runs(count, 2, static_cast<size_t>(end));
        ASSERT_TRUE(runs.Reserved());
        CPackedRuns::CAppender<2> appender(runs, 0);
        for (size_t run = 0; run < count; ++run)
            appender.Add(static_cast<uint64_t>(layout.starts[run]), DWORD(run * 37 % 65536));
        runs.SetEnd(count, end);
        for (size_t run = 0; run <= count; ++run)
            ASSERT_EQ(runs.Start(run), layout.starts[run]) << "run " << run;
        for (size_t run = 0; run < count; ++run)
            ASSERT_EQ(runs.Value(run), DWORD(run * 37 % 65536)) << "run " << run;
        std::vector<size_t> wide;
        for (size_t block = 0; block <= count / kBlock; ++block) {
            if (runs.IsWideBlock(block)) wide.push_back(block);
            const auto narrow = runs.NarrowStartsOf(block);
            const auto whole = runs.WideStartsOf(block);
            for (size_t run = block * kBlock; run <= std::min(count, block * kBlock + kBlock - 1); ++run)
                ASSERT_EQ(runs.IsWideBlock(block) ? whole(run) : narrow(run), layout.starts[run]) << "run " << run;
        }
        EXPECT_EQ(wide, layout.wide);
    }
}

// Each layout's runs as a group: its samples, searches both ways and batches against the starts.
TEST(RunLayout, GroupsOfFarAndWideRunsSearchAsTheirRunsSay)
{
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        const size_t count = layout.starts.size() - 1;
        const LONGLONG end = layout.starts.back();
        // Channel 0 changes into every run, channel 1 into every third.
        const auto value = [](size_t run) { return DWORD(run % 2 | (run / 3 % 2) << 1); };
        CPackedRuns runs(count, 1, static_cast<size_t>(end));
        CRunGroup::Summary summary(count);
        CPackedRuns::CAppender<1> appender(runs, 0);
        for (size_t run = 0; run < count; ++run)
            appender.Add(static_cast<uint64_t>(layout.starts[run]), value(run));
        for (size_t block = 0; block < summary.Blocks(); ++block) {
            DWORD changes = 0;
            for (size_t run = std::max<size_t>(1, block * kBlock); run < std::min(count, (block + 1) * kBlock); ++run)
                changes |= value(run) ^ value(run - 1);
            summary.Set(block, changes);
        }
        CRunGroup group(std::move(runs), count, end, std::move(summary));
        ASSERT_EQ(group.GetEnd(), end);
        for (const DWORD mask : {DWORD{1}, DWORD{2}, DWORD{3}}) {
            SCOPED_TRACE("mask " + std::to_string(mask));
            std::vector<LONGLONG> changes;
            for (size_t run = 1; run < count; ++run)
                if (((value(run) ^ value(run - 1)) & mask) != 0) changes.push_back(layout.starts[run]);
            for (size_t run = 0; run < count; ++run) {
                const LONGLONG last = layout.starts[run + 1] - 1;
                for (const LONGLONG at : {layout.starts[run], last}) {
                    ASSERT_EQ(group.GetSample(at), value(run)) << "at " << at;
                    ExpectSearchesFrom(group, mask, changes, at);
                }
            }
            EXPECT_EQ(ChangesInBatches<50>(group, mask), changes);
        }
    }
}

TEST(RunLayout, NoSamplesAreRefusedAndOneSampleIsOneRun)
{
    std::string error;
    EXPECT_EQ(RunCaptureFromSamples(nullptr, 0, 8, &error), nullptr);
    EXPECT_EQ(error, "no samples");
    const unsigned char one[1] = {0x5};
    for (const CaptureForm form : {CaptureForm::Runs, CaptureForm::Samples}) {
        auto capture = RunCaptureFromSamples(one, 1, 8, &error, 0, form);
        ASSERT_TRUE(capture) << error;
        EXPECT_EQ(capture->Runs(), 1u);
        CCaptureGroup& group = capture->Group(0);
        EXPECT_EQ(group.GetSample(0), 0x5u);
        LONGLONG at = 0, found[4];
        DWORD samples[4];
        EXPECT_EQ(group.NextChanges(&at, 0xFF, found, samples, 4), 0);
        group.NextChange(&at, 0xFF);
        group.PrevChange(&at, 0xFF);
        EXPECT_EQ(at, 0);
    }
}

}  // namespace
