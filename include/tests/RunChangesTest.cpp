#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunChanges.h"

namespace {

// Runs whose samples the case gives (run 0 before the first asked); run r starts at 10 r.
struct Runs {
    std::vector<DWORD> samples;
    LONGLONG Start(size_t run) const { return static_cast<LONGLONG>(10 * run); }
};

// The runs from 1 on where `keep` says whether each changes under mask 0x1 (bit 0 toggles) or not
// (bit 1 toggles instead, outside the mask).
Runs RunsKeeping(const std::string& keep)
{
    Runs runs{{0}};
    for (const char k : keep)
        runs.samples.push_back(runs.samples.back() ^ (k == '1' ? 0x1u : 0x2u));
    return runs;
}

std::string Repeat(const std::string& part, int times)
{
    std::string all;
    for (int k = 0; k < times; ++k)
        all += part;
    return all;
}

}  // namespace

// ChangedRuns keeps exactly the runs that change under the mask, in order, with their starts and
// samples, whichever way it drops the others: none, a few (stretches moved whole), most (the few
// kept moved one by one), half (every run moved), all; runs past one chunk, a chunk with none kept
// between two with some.
TEST(RunChanges, ChangedRunsKeepsTheRunsThatChange)
{
    const std::string chunk = Repeat("1", 64);
    const struct Case {
        const char* name;
        std::string keep;  // '1': changes under the mask
    } cases[] = {
        {"none dropped", chunk},
        {"one dropped first", "0" + Repeat("1", 63)},
        {"one dropped last", Repeat("1", 63) + "0"},
        {"a few dropped, two together", Repeat("1", 20) + "00" + Repeat("1", 20) + "0" + Repeat("1", 21)},
        {"half dropped", Repeat("10", 32)},
        {"a few kept", Repeat("00100000", 8)},
        {"one kept", Repeat("0", 40) + "1" + Repeat("0", 23)},
        {"last kept alone", Repeat("0", 63) + "1"},
        {"one kept, a part word at the end", "1" + Repeat("0", 20)},
        {"all dropped", Repeat("0", 64)},
        {"fewer than a word", "1101"},
        {"a part word at the end", Repeat("1", 60) + "0111"},
        {"three chunks, the middle none kept",
         Repeat("1", 30) + "0" + Repeat("1", 33) + Repeat("0", 64) + "01" + Repeat("1", 10)},
        {"many chunks of a few dropped", Repeat(Repeat("1", 15) + "0", 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Runs runs = RunsKeeping(c.keep);
        const size_t n = c.keep.size();
        std::vector<LONGLONG> positions(n + 1, -1);
        std::vector<DWORD> samples(n + 1, 0xDEAD);
        constexpr size_t kUntouched = 12345;
        size_t last = kUntouched;
        const size_t found = ChangedRuns(
            1, n, 0x1, [&runs](size_t run) { return runs.Start(run); },
            [&runs](size_t run) { return runs.samples[run]; }, positions.data(), samples.data(), &last);
        std::vector<size_t> expected;
        for (size_t k = 0; k < n; ++k)
            if (c.keep[k] == '1') expected.push_back(k + 1);
        ASSERT_EQ(found, expected.size());
        for (size_t k = 0; k < found; ++k) {
            EXPECT_EQ(positions[k], runs.Start(expected[k])) << "change " << k;
            EXPECT_EQ(samples[k], runs.samples[expected[k]]) << "change " << k;
        }
        EXPECT_EQ(last, expected.empty() ? kUntouched : expected.back());
        EXPECT_EQ(positions[n], -1);  // nothing written past the runs
        EXPECT_EQ(samples[n], 0xDEADu);
    }
}
