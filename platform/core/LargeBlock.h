#pragma once
// A buffer of bytes for a block read or written whole, such as a file section of hundreds of
// megabytes: taken from LargeBlockAllocator (huge pages from 2 MiB up) and not zeroed, so each
// byte is written once, by whoever fills the buffer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/core/LargeBlockAllocator.h"

namespace vyn {

// Gives the block back to where LargeBlockAllocator took it from, which depends on its size.
struct LargeBlockDeleter {
    std::size_t bytes = 0;
    void operator()(std::uint8_t* block) const noexcept
    {
        LargeBlockAllocator<std::uint8_t>().deallocate(block, bytes);
    }
};

using LargeBytes = std::unique_ptr<std::uint8_t[], LargeBlockDeleter>;

// `bytes` bytes, their content undefined. Throws std::bad_alloc when there is no memory for them.
inline LargeBytes NewLargeBytes(std::size_t bytes)
{
    return LargeBytes(LargeBlockAllocator<std::uint8_t>().allocate(bytes), LargeBlockDeleter{bytes});
}

}  // namespace vyn
