// The change summary of a group: filled with its first value whatever its size, and the summary
// of a long capture built without a fault per small page.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "ChangeSummary.h"

namespace {

constexpr size_t kBlock = 1024;
using Summary = CChangeSummary<kBlock>;

// Minor faults of this thread so far (pages the system gave it on first write).
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

bool SystemGivesHugePages()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[never]") == std::string::npos && !modes.empty();
}

}  // namespace

// Summaries small (kept on the heap, whose memory holds anything) and large (a mapping of its
// own) start with every block and super-block at the value given: with 0 a search under any mask
// passes over all of them, with every channel none.
TEST(ChangeSummary, StartsWithTheValueGivenInEveryBlock)
{
    struct Case {
        const char* name;
        size_t entries;
    } cases[] = {{"one block", 1}, {"a few super-blocks", 5 * 64 * kBlock + 3}, {"a megabyte of blocks", 256 << 20}};
    for (const Case& c : cases) {
        for (const DWORD unknown : {DWORD{0}, ~DWORD{0}}) {
            // The heap's memory written before, so that a block left unwritten shows.
            for (int k = 0; k < 4; ++k)
                Summary(c.entries, ~unknown);
            const Summary summary(c.entries, unknown);
            EXPECT_EQ(summary.Changes(), unknown) << c.name;
            size_t passed = 0;
            for (size_t block = 0; block < summary.Blocks(); ++block)
                passed += summary.ChangesIn(block) == unknown ? 1 : 0;
            EXPECT_EQ(passed, summary.Blocks()) << c.name << " from " << unknown;
            size_t at = 0;
            const bool passes = summary.PassForward(&at, 1);
            EXPECT_EQ(passes, unknown == 0) << c.name;
        }
    }
}

// A billion samples have four megabytes of blocks: taken as small pages, each was a fault of its
// own (about a thousand), which cost the load stage of such a capture more than all its other work.
TEST(ChangeSummary, ALongCapturesSummaryTakesFewFaults)
{
    if (!SystemGivesHugePages()) GTEST_SKIP() << "the system gives no huge pages";
    constexpr size_t kSamples = 1'000'000'000;
    constexpr size_t kSmallPages = kSamples / kBlock * sizeof(DWORD) / 4096;
    const long before = MinorFaults();
    const Summary summary(kSamples, ~DWORD{0});
    const long faults = MinorFaults() - before;
    // An address sanitizer's shadow of the table takes an eighth of its small pages more.
    EXPECT_LT(faults, static_cast<long>(kSmallPages / 4)) << "of " << kSmallPages << " small pages";
    EXPECT_EQ(summary.Changes(), ~DWORD{0});
}
