#pragma once
// Large arrays in an archive as their own bytes: written as blocks, read in pieces straight into
// the array and checked while they are in the cache (no copy through a buffer, no second pass to
// check them). The capture stores keep millions of runs this way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/CArchive.h"

namespace vyn {

// The archive's byte counts are 32-bit: larger blocks go in pieces of 1 GiB.
inline void WriteBlock(CArchive& ar, const void* data, std::size_t bytes)
{
    constexpr std::size_t kMostBytes = std::size_t{1} << 30;
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < bytes; done += kMostBytes)
        ar.Write(p + done, static_cast<UINT>(std::min(kMostBytes, bytes - done)));
}

// Appends count elements to out; checkPiece(first, n) sees each piece (in place, while it is in the
// cache) and throws to refuse it, which takes the appended elements back out. Throws
// CArchiveException(endOfFile) when the archive holds fewer bytes. The bytes are read straight into
// the array: an array whose allocator leaves new elements uninitialised
// (LargeBlockBufferAllocator) is written once, by the read.
template <class Array, class CheckPiece>
void ReadCheckedArray(CArchive& ar, Array& out, std::size_t count, CheckPiece&& checkPiece)
{
    using T = typename Array::value_type;
    constexpr std::size_t kPieceElements = 64 * 1024 / sizeof(T);
    ar.EnsureRemaining(std::uint64_t(count) * sizeof(T));
    const std::size_t before = out.size();
    out.resize(before + count);
    try {
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kPieceElements, count - done);
            T* piece = out.data() + before + done;
            ar.ReadExact(piece, static_cast<UINT>(n * sizeof(T)));
            checkPiece(static_cast<const T*>(piece), n);
            done += n;
        }
    } catch (...) {
        out.resize(before);
        throw;
    }
}

}  // namespace vyn
