#pragma once
// Large arrays in an archive as their own bytes: written as blocks, read in pieces that are checked
// while they are in the cache and appended to memory reserved for the whole array (written once:
// no zero-fill before the copy, no second pass to check it). The capture stores keep millions of
// runs this way.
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

// Appends count elements to out; checkPiece(first, n) sees each piece before it is appended and
// throws to refuse it. Throws CArchiveException(endOfFile) when the archive holds fewer bytes.
template <class Array, class CheckPiece>
void ReadCheckedArray(CArchive& ar, Array& out, std::size_t count, CheckPiece&& checkPiece)
{
    using T = typename Array::value_type;
    constexpr std::size_t kPieceElements = 64 * 1024 / sizeof(T);
    ar.EnsureRemaining(std::uint64_t(count) * sizeof(T));
    std::vector<T> piece(std::min(count, kPieceElements));
    out.reserve(out.size() + count);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kPieceElements, count - done);
        ar.ReadExact(piece.data(), static_cast<UINT>(n * sizeof(T)));
        checkPiece(piece.data(), n);
        out.insert(out.end(), piece.data(), piece.data() + n);
        done += n;
    }
}

}  // namespace vyn
