#pragma once
// A file's bytes mapped into memory where they lie in the page cache: a block of hundreds of
// megabytes or a raw sample file of gigabytes is read without a copy into a buffer and without
// fresh memory (which costs a page fault and a cleared page per 4 KiB, or per 2 MiB in huge pages).
// The bytes stay valid while the object lives.
//
// A file that another program cuts short while it is mapped takes the pages past its new end with
// it, and reading one of them ends the process with a bus error. So the two uses differ:
// - Map (a section of a document the program is loading) holds a read lease on the file while the
//   view lives: another program that cuts the file short (or opens it for writing) waits until the
//   view is gone. Where no lease can be had (a file of another user, a network file system), or the
//   file is already shorter than the stretch, the view is empty and the caller reads the file
//   instead (and finds it short).
// - Open (a whole raw sample file, read once front to back by a command-line tool) maps without a
//   lease: the file must not be cut short while it is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Export.h"

class CFile;

namespace vyn {

class PLATFORM_API CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile() { Close(); }
    CMappedFile(CMappedFile&& other) noexcept;
    CMappedFile& operator=(CMappedFile&& other) noexcept;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    // The whole file, read-only. False with the system's reason in Error() (missing, a folder,
    // unreadable, unmappable). An empty file opens with no bytes.
    bool Open(const std::string& path);
    // `length` bytes of an open file from `offset` (writable: a reader that writes into its input
    // changes its own copy of the page). An empty view when the file cannot be mapped (a memory
    // file, a pipe, a stretch past the file's end, no lease) or the system refuses, so callers read
    // instead. The view must go before the file is closed.
    static CMappedFile Map(CFile& file, std::uint64_t offset, std::size_t length);
    void Close();

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    const std::string& Error() const { return m_error; }
    // Tells the system the bytes are read front to back once (read-ahead, early reuse).
    void AdviseSequential() const;

private:
    // Maps the pages holding offset .. offset + length of the descriptor's file and reads them in
    // (a stretch past the file's end fails here rather than with a bus error later); false with
    // the reason in m_error.
    bool MapPages(int descriptor, std::uint64_t offset, std::size_t length, bool writable);
    // Map's lease: while it is held, whoever cuts the file short or opens it for writing waits.
    bool TakeLease(int descriptor, std::uint64_t end);
    void ReleaseLease();

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    void* m_mapping = nullptr;  // the mapping starts on a page boundary at or before m_data
    std::size_t m_mappedBytes = 0;
    int m_leased = -1;  // the descriptor whose lease this view holds
    std::string m_error;
};

}  // namespace vyn
