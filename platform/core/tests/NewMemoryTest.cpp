// Backing pages ahead of writing leaves what they hold as it was, whatever the range's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/NewMemory.h"

namespace {

TEST(NewMemory, PreparingForWritingKeepsTheContent)
{
    constexpr size_t kBytes = 5 * 4096 + 123;
    std::vector<uint8_t> block(kBytes);
    for (size_t i = 0; i < kBytes; ++i)
        block[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> before = block;
    struct Range {
        size_t offset, bytes;
    };
    // whole, cut at both ends, inside one page, empty
    for (const Range r : {Range{0, kBytes}, Range{1, kBytes - 2}, Range{100, 50}, Range{0, 0}}) {
        vyn::PrepareForWriting(block.data() + r.offset, r.bytes);
        EXPECT_EQ(block, before) << r.offset << "+" << r.bytes;
    }
    vyn::PrepareForWriting(nullptr, kBytes);  // nothing to back
}

}  // namespace
