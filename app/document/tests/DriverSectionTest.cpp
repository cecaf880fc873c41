// The device name read as a model name chooses the form of the driver's section; the memory for
// the driver's blob is kept between saves.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "document/DriverSection.h"

namespace {

TEST(DriverSection, TheModelNameChoosesTheForm)
{
    struct Case {
        const char* name;
        const char* series;
        int number;
        bool archive;
    };
    const Case cases[] = {
        {"qxk8322a", "QXK", 18322, true},
        {"QXK8800", "QXK", 8800, true},
        {"QXK8799", "QXK", 8799, false},
        {"QXK4164", "QXK", 4164, false},
        {"QX5532", "QX", 5532, false},
        {"QX9999", "QX", 9999, false},
        {"QX10000", "QX", 10000, true},
        {"QX8351A", "QX", 18351, true},
        {"QX8351AB", "QX", 8351, false},  // only a suffix of exactly "A" counts
        {"QX", "QX", 0, false},
        {"QXK", "QXK", 0, false},
        {"QX99999999999999999999", "QX", 0, false},  // no number that fits: no archive form
        {"Demo", "", 0, false},
        {"", "", 0, false},
    };
    for (const Case& c : cases) {
        const ModelName model = ParseModelName(c.name);
        EXPECT_EQ(model.series, c.series) << c.name;
        EXPECT_EQ(model.number, c.number) << c.name;
        EXPECT_EQ(UsesArchiveForm(c.name), c.archive) << c.name;
    }
    // A long suffix is read without a buffer of fixed size.
    const CString longName = CString("QXK8850") + CString(std::string(5000, 'Z'));
    EXPECT_EQ(ParseModelName(longName).number, 8850);
    EXPECT_TRUE(UsesArchiveForm(longName));
}

// Kept for a blob of about the same size, usable again after the system refused a larger one, and
// never shared by two saves at once.
TEST(DriverSection, TheBlobMemoryIsKeptAndSurvivesARefusal)
{
    constexpr size_t kBlob = size_t{3} << 20;
    CDriverBlobMemory memory;
    BYTE* kept = nullptr;
    {
        CDriverBlobMemory::Lease lease(memory);
        kept = lease.Get(kBlob);
        kept[0] = 1;
        kept[kBlob - 1] = 2;
        BYTE* other = nullptr;
        std::thread([&] {
            CDriverBlobMemory::Lease second(memory);
            other = second.Get(kBlob);
            other[kBlob - 1] = 4;
        }).join();
        EXPECT_NE(other, kept);
        EXPECT_EQ(kept[kBlob - 1], 2);
    }
    CDriverBlobMemory::Lease lease(memory);
    EXPECT_EQ(lease.Get(kBlob - 1000), kept);
    EXPECT_THROW(lease.Get(size_t{1} << 50), std::bad_alloc);  // beyond any address space
    BYTE* again = lease.Get(kBlob);
    ASSERT_NE(again, nullptr);
    again[kBlob - 1] = 3;
}

}  // namespace
