// The settings blob is the same bytes whichever way it is written: in place into the memory kept
// from the last one, or into a growing buffer when the content outgrows what was expected.
#include <gtest/gtest.h>

#include <cstring>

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

TEST(SettingsBlob, InPlaceAndGrowingWritesGiveTheSameBytes)
{
    CRunDataManager store;
    FillStore(store, 50000);
    const auto content = [&](CArchive& ar) {
        ar << 1.5f << int32_t(7);
        store.Serialize(ar);
    };
    const size_t storeBytes = size_t(store.GetSerializedSize());
    gen1::CSettingsBlob reference;
    reference.Snapshot(42, content);  // no size expected: a growing buffer
    const std::vector<uint8_t> want = reference.Bytes();
    int32_t sizeField = 0;
    std::memcpy(&sizeField, want.data(), 4);
    EXPECT_EQ(size_t(sizeField), want.size());
    EXPECT_EQ(want.size(), 4 + 4 + 8 + storeBytes);

    gen1::CSettingsBlob blob;
    for (size_t expected : {storeBytes, storeBytes * 2, size_t(16)}) {  // exact, generous, far too small
        blob.Snapshot(42, content, expected);
        EXPECT_EQ(blob.Bytes(), want) << expected;
    }
    // a smaller capture after a larger one: the kept memory is reused, the blob is the new one's
    FillStore(store, 10);
    gen1::CSettingsBlob small;
    small.Snapshot(42, content);
    blob.Snapshot(42, content, size_t(store.GetSerializedSize()));
    EXPECT_EQ(blob.Bytes(), small.Bytes());
    std::vector<uint8_t> stored(size_t(blob.Size()));
    ASSERT_TRUE(blob.Store(stored.data()));
    EXPECT_EQ(stored, small.Bytes());

    // and it loads back from where it lies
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
}

}  // namespace
