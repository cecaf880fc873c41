// The settings blob is the bytes its fields and runs give when written through an archive, though
// it keeps the runs shared and writes them straight into the caller's buffer; and it stays the
// capture of its size query whatever is captured afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "RunDataManager.h"
#include "SettingsBlob.h"

namespace {

void FillStore(CRunDataManager& store, uint32_t runCount)
{
    gen1::SampleRuns runs;
    for (uint32_t i = 0; i < runCount; ++i) {
        runs.AppendSample(i * 2654435761u);
        runs.ExtendRun(i % 5);
    }
    store.Replace(std::move(runs), 3);
}

void StoreFields(CArchive& ar) { ar << 1.5f << int32_t(7); }

// The blob as one archive writes it: size field, tag, fields, the store's runs.
std::vector<uint8_t> ArchivedBlob(CRunDataManager& store)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << int32_t(0) << int32_t(42);
    StoreFields(ar);
    store.Serialize(ar);
    ar.Close();
    std::vector<uint8_t> bytes = file.Detach();
    const int32_t size = int32_t(bytes.size());
    std::memcpy(bytes.data(), &size, 4);
    return bytes;
}

TEST(SettingsBlob, SharedRunsGiveTheArchivedBytesAndStayThoseOfTheQuery)
{
    // no capture, short counts, long counts (runs beyond 65534)
    for (uint32_t runCount : {0u, 10u, 70000u}) {
        CRunDataManager store;
        FillStore(store, runCount);
        const std::vector<uint8_t> want = ArchivedBlob(store);

        gen1::CSettingsBlob blob;
        EXPECT_FALSE(blob.Store(std::vector<uint8_t>(16).data())) << "stored before its size was asked";
        ASSERT_TRUE(blob.Snapshot(42, StoreFields, store.Runs()));
        EXPECT_EQ(size_t(blob.Size()), want.size()) << runCount;
        FillStore(store, runCount + 3);  // a capture ends between the size query and the store
        EXPECT_EQ(blob.Bytes(), want) << runCount;
        EXPECT_EQ(blob.Bytes(), want) << "stored again";

        // fields and runs written by the content alone give the same blob
        gen1::CSettingsBlob whole;
        FillStore(store, runCount);
        ASSERT_TRUE(whole.Snapshot(42, [&](CArchive& ar) {
            StoreFields(ar);
            store.Serialize(ar);
        }));
        EXPECT_EQ(whole.Bytes(), want) << runCount;

        // and it loads back from where it lies
        const std::vector<uint8_t> stored = blob.Bytes();
        CRunDataManager loaded;
        float f = 0;
        int32_t i = 0;
        EXPECT_TRUE(gen1::LoadSettingsBlob(stored.data(), {42}, "test", [&](CArchive& ar, int) {
            ar >> f >> i;
            loaded.Serialize(ar);
            return true;
        }));
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(loaded.GetEnd(), store.GetEnd());
        EXPECT_EQ(loaded.GetSample(loaded.GetEnd() - 1), store.GetSample(store.GetEnd() - 1));
    }
}

// A user's save and a repeated run's save meet: each thread writes the blob it asked the size of,
// into a buffer of exactly that size.
TEST(SettingsBlob, TwoThreadsSavingAtOnceEachWriteTheirOwn)
{
    CRunDataManager small;
    CRunDataManager large;
    FillStore(small, 10);
    FillStore(large, 5000);
    const std::vector<uint8_t> wantSmall = ArchivedBlob(small);
    const std::vector<uint8_t> wantLarge = ArchivedBlob(large);
    gen1::CSettingsBlob blob;
    std::atomic<int> wrong{0};
    auto save = [&](CRunDataManager& store, const std::vector<uint8_t>& want) {
        for (int i = 0; i < 300; ++i) {
            if (!blob.Snapshot(42, StoreFields, store.Runs())) {
                ++wrong;
                continue;
            }
            auto bytes = std::make_unique<uint8_t[]>(size_t(blob.Size()));  // exactly the size asked
            const size_t size = size_t(blob.Size());
            if (!blob.Store(bytes.get()) || size != want.size() || std::memcmp(bytes.get(), want.data(), size) != 0)
                ++wrong;
        }
    };
    std::thread user(save, std::ref(small), std::cref(wantSmall));
    std::thread repeat(save, std::ref(large), std::cref(wantLarge));
    user.join();
    repeat.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
