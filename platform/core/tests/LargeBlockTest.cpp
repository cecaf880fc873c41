// Byte buffers on either side of the huge-page size hold what is written to them and go back to
// where they came from (the sanitizer build reports a heap block freed as a mapping, or the other
// way round).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/core/LargeBlock.h"

TEST(LargeBlock, BuffersOnEitherSideOfTheHugePageSize)
{
    constexpr std::size_t kHuge = vyn::LargeBlockAllocator<std::uint8_t>::kHugePage;
    for (const std::size_t bytes : {std::size_t{1}, kHuge - 1, kHuge, kHuge + 1, 3 * kHuge + 4096}) {
        vyn::LargeBytes block = vyn::NewLargeBytes(bytes);
        for (std::size_t i = 0; i < bytes; i += 4093)
            block[i] = std::uint8_t(i);
        block[bytes - 1] = 0xA5;
        const vyn::LargeBytes moved = std::move(block);  // the size travels with the block
        for (std::size_t i = 0; i + 1 < bytes; i += 4093)
            ASSERT_EQ(moved[i], std::uint8_t(i)) << bytes;
        EXPECT_EQ(moved[bytes - 1], 0xA5) << bytes;
    }
}
