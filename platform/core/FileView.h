#pragma once
// A view of a stretch of an open file, mapped where its bytes lie in the page cache: a
// block of hundreds of megabytes is read without a copy and without fresh memory (which costs a
// page fault and a zeroed page per 4 KiB, or per 2 MiB in huge pages). The file must not be cut
// short while the view lives: bytes past a new end could not be read.
#include <cstddef>
#include <cstdint>

#include "platform/core/Export.h"

class CFile;

namespace vyn {

class PLATFORM_API CFileView {
public:
    CFileView() = default;
    // Maps `length` bytes from `offset`; an empty view when the file cannot be mapped (a memory
    // file, a pipe, a stretch past the file's end) or the system refuses, so callers read instead.
    static CFileView Map(CFile& file, std::uint64_t offset, std::size_t length);
    ~CFileView();
    CFileView(CFileView&& other) noexcept;
    CFileView& operator=(CFileView&& other) noexcept;
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    void Unmap();

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    void* m_mapping = nullptr;  // the mapping starts on a page boundary at or before m_data
    std::size_t m_mappedBytes = 0;
};

}  // namespace vyn
