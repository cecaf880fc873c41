// The QXK8322A store's document form: in one piece and in steps, damaged documents, the index
// built in the background after a load in steps, and the test pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SignalDataManager.h"
#include "StoreSection.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/testkit/UiTestKit.h"

namespace {

using k8322a::CSignalDataManager;
using k8322atest::StoreSection;

void LoadInSteps(CSignalDataManager& store, const std::vector<uint8_t>& section, std::vector<int>* progress = nullptr)
{
    CMemFile file(section.data(), UINT(section.size()));
    CArchive ar(&file, CArchive::load);
    auto transfer = store.BeginSerialize(ar);
    while (transfer.Step()) {
        if (progress) progress->push_back(transfer.Progress());
    }
}

std::vector<uint8_t> SaveInSteps(CSignalDataManager& store)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        auto transfer = store.BeginSerialize(ar);
        EXPECT_TRUE(transfer.IsLarge());
        while (transfer.Step()) {}
        ar.Close();
    }
    return file.Data();
}

TEST(QXK8322AStore, StepsAndOnePieceWriteTheSameDocument)
{
    // 0x30000 runs: the positions end inside the second step, the values take two more.
    const std::vector<uint8_t> section = StoreSection(0x30000);
    CSignalDataManager store;
    std::vector<int> progress;
    LoadInSteps(store, section, &progress);
    // The steps end only once the index built in the background answers.
    int64_t position = 0;
    EXPECT_NE(store.NextChange(&position, 0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(store.GetEnd(), 0x30000 + 0x30000 / 2);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 100);
    EXPECT_GE(progress.size(), 4u);

    EXPECT_EQ(SaveInSteps(store), section);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        store.BeginSerialize(ar).All();
        ar.Close();
    }
    EXPECT_EQ(file.Data(), section);
}

// Two saves of one store at once (the user's and a repeated run's) each write the whole section
// into their own archive; a capture read between two steps of a save ends that save.
TEST(QXK8322AStore, EachSaveKeepsItsOwnArchiveAndPlace)
{
    const std::vector<uint8_t> section = StoreSection(0x30000);
    CSignalDataManager store;
    LoadInSteps(store, section);
    CMemFile first, second;
    {
        CArchive a(&first, CArchive::store), b(&second, CArchive::store);
        auto one = store.BeginSerialize(a);
        auto other = store.BeginSerialize(b);
        bool moreOne = true, moreOther = true;
        while (moreOne || moreOther) {
            if (moreOne) moreOne = one.Step();
            if (moreOther) moreOther = other.Step();
        }
        a.Close();
        b.Close();
    }
    EXPECT_EQ(first.Data(), section);
    EXPECT_EQ(second.Data(), section);

    CMemFile cut;
    CArchive ar(&cut, CArchive::store);
    auto save = store.BeginSerialize(ar);
    ASSERT_TRUE(save.Step());
    ASSERT_TRUE(store.FillTestPattern(16));
    EXPECT_THROW(save.Step(), CArchiveException);
    EXPECT_FALSE(save.Step());
}

TEST(QXK8322AStore, DamagedDocumentsLeaveAnEmptyStore)
{
    struct Case {
        const char* name;
        size_t offset;  // into the section
        uint32_t value;
        size_t cutTo = 0;  // the section cut short here (0: whole)
    };
    const uint32_t runs = 0x28000;
    const size_t secondPiecePosition = 8 + 8 * 0x20010;
    const Case cases[] = {
        {"more positions than the values need", 0, runs + 2},
        {"a document cut short", 0, runs + 1, 8 + 8 * 0x10000},
        {"a position out of order in a later piece", secondPiecePosition, 5},
        {"a position no later than the one before, first of a read piece", 8 + 8 * 0x2000, 5},
        {"a position no later than the one before, first of a step", 8 + 8 * 0x20000, 5},
        {"first position not 0", 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> section = StoreSection(runs);
        std::memcpy(section.data() + c.offset, &c.value, 4);
        if (c.cutTo) section.resize(c.cutTo);
        for (bool inSteps : {false, true}) {
            CSignalDataManager store;
            LoadInSteps(store, StoreSection(3));  // something loaded before
            ASSERT_EQ(store.GetEnd(), 4);
            CMemFile file(section.data(), UINT(section.size()));
            CArchive ar(&file, CArchive::load);
            EXPECT_THROW(
                {
                    auto transfer = store.BeginSerialize(ar);
                    if (inSteps)
                        while (transfer.Step()) {}
                    else
                        transfer.All();
                },
                CArchiveException);
            EXPECT_EQ(store.GetEnd(), 0);
        }
    }
}

TEST(QXK8322AStore, SmallStoreInALargeDocumentEndsItsSteps)
{
    // A large document makes the load go in steps even when the store holds too few samples for
    // an index; the steps must still end.
    for (uint32_t runs : {0u, 1u}) {
        CSignalDataManager store;
        const std::vector<uint8_t> section = StoreSection(runs, 0x100000);
        CMemFile file(section.data(), UINT(section.size()));
        CArchive ar(&file, CArchive::load);
        auto transfer = store.BeginSerialize(ar);
        EXPECT_TRUE(transfer.IsLarge());
        int steps = 0;
        while (transfer.Step() && steps < 1000)
            ++steps;
        EXPECT_LT(steps, 1000);
        EXPECT_EQ(store.GetEnd(), runs);
    }
}

TEST(QXK8322AStore, TestPatternCountsFromTheTickCount)
{
    vyn::testkit::FakeClock clock;
    clock.Advance(1234);
    const uint32_t tick = GetTickCount();
    CSignalDataManager store;
    const uint32_t count = 0x100000 + 5;  // two pieces
    ASSERT_TRUE(store.FillTestPattern(count));
    EXPECT_EQ(store.GetEnd(), count);
    for (uint32_t i : {0u, 1u, 0xFFFFFu, 0x100000u, count - 1})
        EXPECT_EQ(store.GetSample(i), i + tick) << i;
    int64_t position = 0x100000 - 1;
    store.NextChange(&position, 1);
    EXPECT_EQ(position, 0x100000);
}

}  // namespace
