#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "RunDataManager.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/ArchiveBytes.h"

namespace {

// runs: 0x1 at 0..2, 0x3 at 3..3, 0x1 at 4..9
void Fill(CRunDataManager& store)
{
    gen1::SampleRuns runs;
    for (uint32_t v : {1u, 1u, 1u, 3u, 1u})
        runs.AppendSample(v);
    runs.ExtendRun(5);
    store.Replace(std::move(runs), 4);
}

TEST(RunDataManager, QueriesOverRuns)
{
    CRunDataManager store;
    EXPECT_EQ(store.GetEnd(), 0);
    EXPECT_EQ(store.GetSample(0), CRunDataManager::kNoSample);
    Fill(store);
    EXPECT_EQ(store.GetEnd(), 10);
    EXPECT_EQ(store.ReadTriggerPos(), 4);
    struct Case {
        LONGLONG from;
        DWORD mask;
        LONGLONG next;
        LONGLONG prev;
    } cases[] = {
        {0, 0xFF, 3, 0},                   // first sample: nothing earlier
        {2, 0xFF, 3, 2}, {3, 0xFF, 4, 2},  // back to the last sample of the run before
        {7, 0xFF, 7, 3},                   // last run: no later change
        {9, 0x01, 9, 9},                   // a mask that hides every difference
    };
    for (const Case& c : cases) {
        LONGLONG p = c.from;
        store.NextChange(&p, c.mask);
        EXPECT_EQ(p, c.next) << c.from;
        p = c.from;
        store.PrevChange(&p, c.mask);
        EXPECT_EQ(p, c.prev) << c.from;
    }
    LONGLONG outside = 10;
    EXPECT_EQ(store.NextChange(&outside, 0xFF), CRunDataManager::kNoSample);
    EXPECT_EQ(outside, 10);
    EXPECT_EQ(store.GetSample(-1), CRunDataManager::kNoSample);
}

TEST(RunDataManager, TriggerPositionKeepsSixtyFourBits)
{
    CRunDataManager store;
    store.SetTriggerPos(0x123456789LL);
    EXPECT_EQ(store.ReadTriggerPos(), 0x123456789LL);
}

std::vector<BYTE> Store(CRunDataManager& store)
{
    return vyn::testkit::ArchiveBytes([&](CArchive& ar) { store.Serialize(ar); });
}

TEST(RunDataManager, ArchiveRoundTripAndSize)
{
    // 65534 runs: the values keep the short count, the 65535 ends take the long one
    for (uint32_t runs : {0u, 5u, 65534u, 70000u}) {
        CRunDataManager store;
        gen1::SampleRuns built;
        for (uint32_t i = 0; i < runs; ++i)
            built.AppendSample(i);
        store.Replace(std::move(built), 0);
        const std::vector<BYTE> bytes = Store(store);
        EXPECT_EQ(int(bytes.size()), store.GetSerializedSize()) << runs;
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive ar(&file, CArchive::load);
        CRunDataManager copy;
        copy.Serialize(ar);
        EXPECT_EQ(copy.GetEnd(), LONGLONG(runs));
        if (runs) {
            EXPECT_EQ(copy.GetSample(runs - 1), runs - 1);
        }
    }
}

TEST(RunDataManager, MalformedRunsAreRefusedAndLeaveTheStore)
{
    auto archiveOf = [](std::vector<uint32_t> values, std::vector<uint64_t> ends) {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        ar.WriteCount(values.size());
        for (uint32_t v : values)
            ar << v;
        ar.WriteCount(ends.size());
        for (uint64_t e : ends)
            ar << uint32_t(e) << uint32_t(e >> 32);
        ar.Close();
        return file.Data();
    };
    // a long capture whose ends go back at one place: the ends are checked in pieces of 8192,
    // so the flaw sits inside a piece, on either side of a seam, or at the very end
    auto steppingBackAt = [&](size_t flaw) {
        constexpr size_t kRuns = 20000;
        std::vector<uint64_t> ends(kRuns + 1);
        for (size_t i = 0; i < ends.size(); ++i)
            ends[i] = 3 * i;
        ends[flaw] = ends[flaw - 1];
        return archiveOf(std::vector<uint32_t>(kRuns, 7), ends);
    };
    const std::vector<std::vector<BYTE>> bad = {
        archiveOf({1, 2}, {0, 5}),                     // one end short
        archiveOf({1, 2}, {0, 5, 5}),                  // not increasing
        archiveOf({1}, {1, 5}),                        // not starting at 0
        archiveOf({1}, {0, uint64_t(INT64_MAX) + 1}),  // beyond any position
        {0x05, 0x00, 0x01, 0x00},                      // count beyond the data
        steppingBackAt(100),
        steppingBackAt(8191),
        steppingBackAt(8192),
        steppingBackAt(8193),
        steppingBackAt(20000),
    };
    for (const auto& bytes : bad) {
        CRunDataManager store;
        Fill(store);
        CMemFile file(bytes.data(), UINT(bytes.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(store.Serialize(ar), CArchiveException);
        EXPECT_EQ(store.GetEnd(), 10);
    }
}

// A walk from change to change, forwards and backwards, gives what a search from scratch gives,
// whatever the walk did before (the store remembers where it was).
TEST(RunDataManager, WalksAgreeWithAFreshSearch)
{
    CRunDataManager walked;
    gen1::SampleRuns runs;
    uint32_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        runs.AppendSample((seed >> 16) & 0x7);
        if (seed & 0x100) runs.ExtendRun(seed >> 28);
    }
    const gen1::SampleRuns copy = runs;
    walked.Replace(std::move(runs), 0);
    auto fresh = [&](LONGLONG from, DWORD mask, bool forward) {
        CRunDataManager store;
        gen1::SampleRuns again = copy;
        store.Replace(std::move(again), 0);
        LONGLONG p = from;
        forward ? store.NextChange(&p, mask) : store.PrevChange(&p, mask);
        return p;
    };
    for (DWORD mask : {0x1u, 0x6u, 0x7u}) {
        SCOPED_TRACE(mask);
        LONGLONG p = 0;
        // The samples too: read where the walk is, just behind it and a little ahead, as a walk
        // over several groups reads the groups it did not move.
        auto samplesAgree = [&](LONGLONG at) {
            for (LONGLONG q : {at, at - 1, at + 2}) {
                CRunDataManager store;
                gen1::SampleRuns again = copy;
                store.Replace(std::move(again), 0);
                ASSERT_EQ(walked.GetSample(q), store.GetSample(q)) << q;
            }
        };
        for (int step = 0; step < 300; ++step) {
            const LONGLONG want = fresh(p, mask, true);
            walked.NextChange(&p, mask);
            ASSERT_EQ(p, want);
            samplesAgree(p);
        }
        walked.GetSample(3);  // a query elsewhere in between
        for (int step = 0; step < 300; ++step) {
            const LONGLONG want = fresh(p, mask, false);
            walked.PrevChange(&p, mask);
            ASSERT_EQ(p, want);
            samplesAgree(p);
        }
    }
}

// A batch of changes is NextChange one step after another, batch after batch, whatever the batch's
// size and the mask: masks over every channel that changes (each run a change) and over a few
// (runs skipped), runs that repeat the sample before them (no change under any mask), and batches
// that start anywhere inside a run.
TEST(RunDataManager, BatchesAreTheStepsOneAfterAnother)
{
    gen1::SampleRuns runs;
    uint32_t seed = 11;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        runs.StartRun(i % 97 == 5 ? runs.values.back() : (seed >> 16) & 0x7);  // now and then a repeat
        if (seed & 0x100) runs.ExtendRun(seed >> 29);
    }
    CRunDataManager store, stepped;
    gen1::SampleRuns copy = runs;
    store.Replace(std::move(runs), 0);
    stepped.Replace(std::move(copy), 0);
    for (DWORD mask : {0x7u, 0x1u, 0x6u, 0x0u})
        for (int batch : {1, 3, 4, 5, 64, 300, 5000}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", batches of " << batch);
            std::vector<LONGLONG> positions(size_t(batch) + 1, -7);
            std::vector<DWORD> samples(size_t(batch) + 1);
            LONGLONG position = batch % 7;  // inside the first run or a later one
            for (int round = 0; round < 10000; ++round) {
                LONGLONG expected = position;
                const int found = store.NextChanges(&position, mask, positions.data(), samples.data(), batch);
                ASSERT_GE(found, 0);
                ASSERT_LE(found, batch);
                for (int i = 0; i < found; ++i) {
                    const DWORD sample = stepped.NextChange(&expected, mask);
                    ASSERT_EQ(positions[size_t(i)], expected) << "change " << i;
                    ASSERT_EQ(samples[size_t(i)], sample) << "change " << i;
                }
                ASSERT_EQ(positions[size_t(batch)], -7);  // nothing written past the batch
                ASSERT_EQ(position, expected);
                if (found < batch) {
                    const LONGLONG last = expected;
                    stepped.NextChange(&expected, mask);
                    ASSERT_EQ(expected, last) << "a change was left out";
                    break;
                }
            }
        }
}

// A capture of `length` samples in runs of ten; run n holds tag << 16 | n.
gen1::SampleRuns Tagged(DWORD tag, int length)
{
    gen1::SampleRuns runs;
    for (DWORD run = 0; run * 10 < DWORD(length); ++run) {
        runs.StartRun(tag << 16 | run);
        runs.ExtendRun(9);
    }
    return runs;
}

// Reads inside the runs a store found last are answered without its lock; a new capture must
// never be answered from the old one's runs, whether the reader is the thread that replaced it
// or another one reading meanwhile.
TEST(RunDataManager, ANewCaptureIsNeverReadFromTheOldOne)
{
    CRunDataManager store;
    store.Replace(Tagged(1, 1000), 0);
    LONGLONG p = 5;
    store.NextChange(&p, 0xFF);
    EXPECT_EQ(store.GetSample(5), 1u << 16);
    store.Replace(Tagged(2, 1000), 0);
    EXPECT_EQ(store.GetSample(5), 2u << 16);
    store.Clear();
    EXPECT_EQ(store.GetSample(5), CRunDataManager::kNoSample);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        for (LONGLONG at = 0; !stop.load(); at = (at + 7) % 1000) {
            const DWORD sample = store.GetSample(at);
            LONGLONG q = at;
            store.NextChange(&q, 0xFF);  // moves the runs the store publishes
            // a sample of either capture, of the run that holds the position
            const DWORD tag = sample >> 16;
            if (sample != CRunDataManager::kNoSample && ((tag != 1 && tag != 2) || (sample & 0xFFFF) != at / 10))
                ++wrong;
        }
    });
    for (int round = 0; round < 2000; ++round)
        store.Replace(Tagged(DWORD(1 + round % 2), 1000), 0);
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
