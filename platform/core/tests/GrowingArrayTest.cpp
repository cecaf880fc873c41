// A growing array keeps every element while it moves from a heap block into a mapping and grows
// the mapping by remapping, and its copies and moves own their memory (the sanitizer build
// reports a heap block unmapped, a mapping freed, or a block released twice).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <vector>

#include "platform/core/GrowingArray.h"
#include "platform/core/PageFiller.h"

namespace {

struct Item {  // 24 bytes: a huge page holds no whole number of them
    int type;
    int value;
    long long start;
    long long end;
};
using Items = vyn::GrowingArray<Item>;

template <class Array>
void ExpectCounting(const Array& items, long long count)
{
    ASSERT_EQ(items.size(), static_cast<size_t>(count));
    for (long long i = 0; i < count; i += 4099)
        ASSERT_EQ(items[static_cast<size_t>(i)].start, i) << i;
    EXPECT_EQ(items.back().end, count);
}

}  // namespace

TEST(GrowingArray, KeepsItsElementsFromTheHeapThroughSeveralRemappings)
{
    const long long count = 5 * static_cast<long long>(Items::kHugePage / sizeof(Item)) + 7;
    Items items;
    for (long long i = 0; i < count; ++i)
        items.push_back({static_cast<int>(i % 7), 0, i, i + 1});
    ExpectCounting(items, count);
    long long sum = 0;
    for (const Item& item : items)
        sum += item.type;
    EXPECT_EQ(sum, (count / 7) * 21 + (count % 7) * (count % 7 - 1) / 2);

    items.pop_back();
    EXPECT_EQ(items.back().start, count - 2);
    // Room taken in one go past the mapping's end, part of it given back.
    Item* room = items.Extend(Items::kHugePage / sizeof(Item));
    room[0] = {0, 0, count - 1, count};
    items.Shrink(Items::kHugePage / sizeof(Item) - 1);
    ExpectCounting(items, count);
    const size_t capacity = items.capacity();
    items.clear();  // the room stays for the next decode
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(items.capacity(), capacity);
    items.push_back({1, 2, 3, 4});
    EXPECT_EQ(items[0].end, 4);
}

TEST(GrowingArray, TakesWholeHugePagesOnceItOutgrowsAFewSmallOnes)
{
    // A fault on a fresh small page costs about what filling a huge page does.
    Items items;
    long long count = 0;
    for (; count < 100; ++count)
        items.push_back({0, 0, count, count + 1});
    EXPECT_LT(items.capacity() * sizeof(Item), Items::kMappedFrom);  // a heap block
    for (; static_cast<size_t>(count) * sizeof(Item) <= Items::kMappedFrom; ++count)
        items.push_back({0, 0, count, count + 1});
    EXPECT_EQ(items.capacity(), Items::kHugePage / sizeof(Item));  // a mapping of one huge page
    ExpectCounting(items, count);
}

// A table written whole when it is made stays on the heap below a huge page (a mapping would hold
// all of one), and beyond it takes whole huge pages.
TEST(GrowingArray, ATableWrittenWholeTakesHugePagesOnceItFillsOne)
{
    using Table = vyn::GrowingArray<uint32_t, vyn::ArrayPages::HugeOnceFull>;
    constexpr size_t kHugeEntries = Table::kHugePage / sizeof(uint32_t);
    const struct {
        size_t entries;
        size_t capacity;
    } cases[] = {{Items::kMappedFrom, Items::kMappedFrom},
                 {kHugeEntries - 1, kHugeEntries - 1},
                 {kHugeEntries, kHugeEntries},
                 {kHugeEntries + 1, 2 * kHugeEntries}};
    for (const auto& c : cases) {
        Table table;
        std::fill_n(table.Extend(c.entries), c.entries, uint32_t{7});
        EXPECT_EQ(table.capacity(), c.capacity) << c.entries << " entries";
        EXPECT_EQ(std::count(table.begin(), table.end(), uint32_t{7}), static_cast<long>(c.entries));
    }
}

TEST(GrowingArray, CopiesAndMovesOwnTheirMemory)
{
    const long long count = 2 * static_cast<long long>(Items::kHugePage / sizeof(Item));
    Items mapped;
    mapped.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i)
        mapped.push_back({0, 0, i, i + 1});
    Items small;
    small.push_back({0, 0, 0, 1});

    Items copy = mapped;  // a mapping of its own
    Items moved = std::move(mapped);
    ExpectCounting(copy, count);
    ExpectCounting(moved, count);
    EXPECT_TRUE(mapped.empty());  // NOLINT(bugprone-use-after-move): a moved-from array is empty

    copy = small;  // a mapping given back for a heap block
    ExpectCounting(copy, 1);
    ExpectCounting(moved, count);
    small = std::move(moved);
    ExpectCounting(small, count);
}

namespace {

// Whether the system populates memory for writing on request (older kernels do not).
bool SystemPopulates()
{
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool populates = page != MAP_FAILED && madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    if (page != MAP_FAILED) munmap(page, 4096);
    return populates;
}

// The bytes from `from` on, up to `bytes`, that are in memory.
size_t ResidentBytes(const void* from, size_t bytes)
{
    const size_t page = 4096;
    std::vector<unsigned char> resident(bytes / page);
    if (mincore(const_cast<void*>(from), resident.size() * page, resident.data()) != 0) return 0;
    return page * static_cast<size_t>(
                      std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }));
}

}  // namespace

TEST(GrowingArray, ItsPagesAreReadiedAheadOfTheWriterByAShareOfItsSizeAndNoFurther)
{
    if (!SystemPopulates()) GTEST_SKIP() << "the system does not populate memory on request";
    constexpr size_t kHuge = Items::kHugePage;
    struct Case {
        const char* name;
        size_t bytes;  // written (a little less: a huge page holds no whole number of items)
        size_t ahead;  // readied past the writer
    } const cases[] = {
        {"a small array: half a huge page ahead", 9 * kHuge / 4, kHuge / 2},
        {"an array of 48 huge pages: its sixteenth ahead", 48 * kHuge, 3 * kHuge},
        {"a large array: the most ahead", 72 * kHuge, Items::kFillAhead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Items items;
        items.reserve((c.bytes + 10 * kHuge) / sizeof(Item));  // a mapping none of which is written yet
        const size_t mapped = items.capacity() * sizeof(Item) / Items::kHugePage * Items::kHugePage;
        // Written in one go: the room is looked at for the whole of it.
        const auto count = static_cast<long long>(c.bytes / sizeof(Item));
        Item* room = items.Extend(static_cast<size_t>(count));
        for (long long i = 0; i < count; ++i)
            room[i] = {0, 0, i, i + 1};
        vyn::PageFiller::Instance().WaitIdle();
        const size_t written = static_cast<size_t>(count) * sizeof(Item);
        const size_t ahead = (written + c.ahead + kHuge - 1) / kHuge * kHuge;
        EXPECT_GE(ResidentBytes(items.data(), mapped), ahead);
        EXPECT_LE(ResidentBytes(items.data(), mapped), ahead + Items::kHugePage);
        ExpectCounting(items, count);
    }
}

// An array of small pages holds what is written and little more: no huge page's rest.
TEST(GrowingArray, AnArrayOfSmallPagesHoldsLittleMoreThanItsElements)
{
    if (!SystemPopulates()) GTEST_SKIP() << "the system does not populate memory on request";
    using SmallItems = vyn::GrowingArray<Item, vyn::ArrayPages::Small>;
    SmallItems items;
    const long long count = 9 * static_cast<long long>(SmallItems::kHugePage / sizeof(Item)) / 4;
    for (long long i = 0; i < count; ++i)
        items.push_back({0, 0, i, i + 1});
    vyn::PageFiller::Instance().WaitIdle();
    const size_t written = static_cast<size_t>(count) * sizeof(Item);
    const size_t mapped = items.capacity() * sizeof(Item);
    EXPECT_GE(ResidentBytes(items.data(), mapped), written);
    EXPECT_LE(ResidentBytes(items.data(), mapped), written + 2 * SmallItems::kSmallFillAhead);
    ExpectCounting(items, count);
}

TEST(GrowingArray, ArraysFilledAtOnceKeepTheirElementsWhileTheyGrowMoveAndGo)
{
    // Several arrays growing side by side (the filler taking turns among them), one moved away
    // while its pages are readied and one given back: each keeps exactly what was written.
    const long long count = 9 * static_cast<long long>(Items::kHugePage / sizeof(Item)) + 5;
    std::vector<Items> arrays(3);
    for (long long i = 0; i < count; ++i) {
        for (Items& items : arrays) {
            const auto size = static_cast<long long>(items.size());
            items.push_back({0, 0, size, size + 1});
        }
        if (i == count / 2) {
            Items moved = std::move(arrays[1]);
            arrays[1] = std::move(moved);
            arrays[2] = Items();  // its mapping given back
        }
    }
    vyn::PageFiller::Instance().WaitIdle();
    ExpectCounting(arrays[0], count);
    ExpectCounting(arrays[1], count);
    ExpectCounting(arrays[2], count - count / 2 - 1);
}
