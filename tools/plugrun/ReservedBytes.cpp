#include "ReservedBytes.h"

#include <sys/mman.h>

#include <cstdint>

void ReservedBytesDeleter::operator()(unsigned char* block) const noexcept { ::munmap(block, bytes); }

ReservedBytes ReserveBytes(size_t wanted, Pages pages)
{
    // Whole huge pages: the system places only such a mapping on a huge page's boundary, and the
    // start of one that is not (up to 2 MiB of it, all of a small capture's runs) would be
    // filled 4 KiB at a time.
    constexpr size_t kHugePage = size_t{2} << 20;
    if (wanted > SIZE_MAX - kHugePage) return ReservedBytes(nullptr, ReservedBytesDeleter{});
    const size_t bytes = (wanted + kHugePage - 1) / kHugePage * kHugePage;
    // Not counted against the system's commitment up front: most of a reservation is never written.
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return ReservedBytes(nullptr, ReservedBytesDeleter{});
    // Filling huge pages costs a page fault per 2 MiB instead of per 4 KiB; refused, the block
    // works all the same.
    if (pages == Pages::Huge) ::madvise(block, bytes, MADV_HUGEPAGE);
    return ReservedBytes(static_cast<unsigned char*>(block), ReservedBytesDeleter{bytes});
}

void GiveBackAfter(const ReservedBytes& block, size_t used)
{
    constexpr size_t kPage = 4096;
    const size_t bytes = block.get_deleter().bytes;
    const size_t from = (used + kPage - 1) / kPage * kPage;
    if (block && from < bytes) ::madvise(block.get() + from, bytes - from, MADV_DONTNEED);
}
