// A vector on the large-block allocator grows from heap blocks into mapped ones and back down
// without losing an element, and blocks of every size are returned to where they came from (the
// sanitizer build reports a heap block freed as a mapping, or the other way round).
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/LargeBlockAllocator.h"

TEST(LargeBlockAllocator, AVectorKeepsItsElementsAcrossTheHugePageSize)
{
    struct Item {
        int type;
        long long start;
    };
    using Allocator = vyn::LargeBlockAllocator<Item>;
    const long long count = 3 * static_cast<long long>(Allocator::kHugePage / sizeof(Item)) + 5;
    std::vector<Item, Allocator> items;
    for (long long i = 0; i < count; ++i)
        items.push_back({static_cast<int>(i % 7), i});
    for (long long i = 0; i < count; i += 4099)
        ASSERT_EQ(items[static_cast<size_t>(i)].start, i);
    EXPECT_EQ(items.back().start, count - 1);
    items.resize(10);
    items.shrink_to_fit();  // from a mapping back to the heap
    EXPECT_EQ(items[9].type, 2);
}
