#pragma once
// Bytes reserved from the system but taken page by page as they are first written, in huge pages
// where it can: a reservation far larger than what is written costs only address space, and a
// small one is a single huge page, filled with one fault instead of one per 4 KiB. Null when the
// system refuses the reservation.
#include <cstddef>
#include <memory>

struct ReservedBytesDeleter {
    size_t bytes = 0;
    void operator()(unsigned char* block) const noexcept;
};
using ReservedBytes = std::unique_ptr<unsigned char[], ReservedBytesDeleter>;
// Small pages for what stays small beside the rest (a huge page filled would hold up to 2 MiB
// for a few kilobytes written).
enum class Pages { Huge, Small };
ReservedBytes ReserveBytes(size_t bytes, Pages pages = Pages::Huge);
// Gives back to the system the pages of the block past its first `used` bytes, once its writer is
// done: the rest of the huge page it ended in. They read as zeros should they be written again.
void GiveBackAfter(const ReservedBytes& block, size_t used);
