#pragma once
// An array of plain records that grows at its end to tens or hundreds of megabytes, such as the
// decoded items of a long capture. From 128 KiB up it lives in a mapping of its own of whole huge
// pages (2 MiB at least), marked for huge pages, and grows by remapping: the pages already written
// move with their contents, nothing is copied, and only the new room is taken from the system as
// it is first written. A vector would copy every element at each doubling and leave the system to
// clear twice the memory; on a virtual machine fresh memory is slow, and that clearing was a fifth
// of a long decode. A fault on a fresh 4 KiB page costs about as much there as filling a huge page
// (some 20 us), so an array that outgrows 32 small pages takes a huge one. The room of a mapping
// is readied ahead of the writer on another thread (PageFiller): the writer checks where it is
// every half huge page, in the same test as for a full array. What is readied is held memory, so
// the fill-ahead follows the array's size: half a huge page for an array of tens of megabytes
// (the filler readies a huge page long before the writer has filled half of one; a huge page
// ahead would leave one more unwritten at the end half the time), up to a few for one of hundreds.
// An array that stays small beside a larger one it serves (a table of its blocks) takes small
// pages instead, readied a little ahead: a huge page would hold up to 2 MiB for what a few hundred
// small ones hold. A table sized when it is made and written whole at once (HugeOnceFull) stays on
// the heap until it fills a huge page, and so never holds one it fills only in small part.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/core/PageFiller.h"

namespace vyn {

enum class ArrayPages { Huge, Small, HugeOnceFull };

template <class T, ArrayPages kPages = ArrayPages::Huge>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "elements are moved as bytes");
    static constexpr bool kSmallPages = kPages == ArrayPages::Small;

public:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Bytes from which the array is mapped.
    static constexpr std::size_t kMappedFrom = kPages == ArrayPages::HugeOnceFull ? kHugePage : std::size_t{128} << 10;
    static constexpr std::size_t kFillAhead = 4 * kHugePage;       // readied ahead of the writer at most
    static constexpr std::size_t kFillAheadLeast = kHugePage / 2;  // and at least; the writer looks this often
    static constexpr std::size_t kFillAheadShare = 16;             // of the bytes written, from the least up
    static constexpr std::size_t kSmallPage = 4096;
    // An array of small pages: readied ahead of the writer, who looks this often.
    static constexpr std::size_t kSmallFillAhead = std::size_t{64} << 10;

    // The bytes readied past the writer's `written` bytes.
    static constexpr std::size_t FillAheadOf(std::size_t written)
    {
        if constexpr (kSmallPages) return kSmallFillAhead;
        return std::clamp(written / kFillAheadShare, kFillAheadLeast, kFillAhead);
    }

    GrowingArray() = default;
    GrowingArray(const GrowingArray& other) { Assign(other); }
    GrowingArray(GrowingArray&& other) noexcept { Take(other); }
    GrowingArray& operator=(const GrowingArray& other)
    {
        if (this != &other) {
            Release();
            Assign(other);
        }
        return *this;
    }
    GrowingArray& operator=(GrowingArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    ~GrowingArray() { Release(); }

    void push_back(const T& value)
    {
        if (m_size >= m_limit) GrowOrFillAhead(m_size + 1);
        std::memcpy(static_cast<void*>(m_data + m_size), &value, sizeof(T));
        ++m_size;
    }
    void pop_back() { --m_size; }
    // Room for `count` more elements at the end, counted in the size and left for the caller to
    // write (a run of elements filled in one loop, with the array's fields out of it): the first.
    T* Extend(std::size_t count)
    {
        if (m_size + count > m_limit) GrowOrFillAhead(m_size + count);
        T* first = m_data + m_size;
        m_size += count;
        return first;
    }
    // Drops the last `count` elements (room Extend gave that was not used).
    void Shrink(std::size_t count) { m_size -= count; }
    // Keeps the memory, as a vector does, so a decoder run again refills it without new pages.
    void clear() { m_size = 0; }
    void reserve(std::size_t count)
    {
        if (count > m_capacity) Grow(count);
    }

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    T& operator[](std::size_t index) { return m_data[index]; }
    const T& operator[](std::size_t index) const { return m_data[index]; }
    const T& back() const { return m_data[m_size - 1]; }
    const T* data() const { return m_data; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    static std::size_t Mapped(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
    // The bytes the filler readies: whole pages of the array's kind.
    static std::size_t Readied(std::size_t bytes)
    {
        constexpr std::size_t kPage = kSmallPages ? kSmallPage : kHugePage;
        return (bytes + kPage - 1) / kPage * kPage;
    }
    // A mapping of huge pages is marked for them (a wish: refused, the block stays usable) before
    // anything is written: a stretch once filled with small pages stays in small pages.
    static void MarkPages(void* block, std::size_t bytes)
    {
        if constexpr (!kSmallPages) madvise(block, bytes, MADV_HUGEPAGE);
    }
    static bool IsMapped(std::size_t bytes) { return bytes >= kMappedFrom; }

    // Room for at least `count` elements and at least twice the present room. Throws
    // std::bad_alloc when the system gives no memory; the array is then unchanged.
    void Grow(std::size_t count)
    {
        constexpr std::size_t kMaxCount = (std::numeric_limits<std::size_t>::max() - kHugePage) / 2 / sizeof(T);
        if (count > kMaxCount) throw std::bad_alloc();
        std::size_t wanted = count > 2 * m_capacity ? count : 2 * m_capacity;
        if (wanted < 16) wanted = 16;
        std::size_t bytes = wanted * sizeof(T);
        if (IsMapped(bytes)) bytes = Mapped(bytes);
        void* block = IsMapped(bytes) ? GrowMapped(bytes) : std::realloc(m_data, bytes);
        if (block == nullptr) throw std::bad_alloc();
        m_data = static_cast<T*>(block);
        m_blockBytes = bytes;
        m_capacity = bytes / sizeof(T);
        m_limit = m_size;  // the next write asks for its pages
    }
    // Out of line: a write reaches it once every kFillAheadLeast bytes, and inlined it would cost every push the
    // registers its calls need.
    [[gnu::noinline]] void GrowOrFillAhead(std::size_t count)
    {
        if (count > m_capacity) Grow(count);
        FillAhead(count);
    }
    // The writer is about to hold `count` elements: the pages of the mapping up to a few huge
    // pages past them are asked for, and the writer comes back here when it has written what was
    // readied ahead at the least.
    void FillAhead(std::size_t count)
    {
        if (!IsMapped(m_blockBytes)) {
            m_limit = m_capacity;
            return;
        }
        const std::size_t written = count * sizeof(T);
        const std::size_t wanted = std::min(m_blockBytes, Readied(written + FillAheadOf(written)));
        if (wanted > m_filled) {
            char* const base = reinterpret_cast<char*>(m_data);
            PageFiller::Instance().Fill(this, base + m_filled, base + wanted);
            m_filled = wanted;
        }
        m_limit = std::min(m_capacity, count + (kSmallPages ? kSmallFillAhead : kFillAheadLeast) / sizeof(T));
    }
    void StopFilling() noexcept
    {
        if (IsMapped(m_blockBytes)) PageFiller::Instance().Forget(this);
    }

    // A mapping of `bytes` holding the elements: the present mapping remapped, or a new one the
    // heap block is copied into. Null when the system refuses.
    void* GrowMapped(std::size_t bytes)
    {
        if (IsMapped(m_blockBytes)) {
            StopFilling();  // its pages move
            void* block = mremap(m_data, m_blockBytes, bytes, MREMAP_MAYMOVE);
            if (block == MAP_FAILED) return nullptr;
            MarkPages(block, bytes);
            return block;
        }
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return nullptr;
        MarkPages(block, bytes);
        if (m_size > 0) std::memcpy(block, m_data, m_size * sizeof(T));
        std::free(m_data);
        m_filled = 0;
        return block;
    }

    void Release() noexcept
    {
        StopFilling();
        if (IsMapped(m_blockBytes))
            munmap(m_data, m_blockBytes);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = m_limit = m_blockBytes = m_filled = 0;
    }
    void Assign(const GrowingArray& other)
    {
        if (other.m_size == 0) return;
        Grow(other.m_size);
        std::memcpy(static_cast<void*>(m_data), other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
    }
    void Take(GrowingArray& other) noexcept
    {
        other.StopFilling();  // what is readied is asked anew under this array
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        other.m_limit = 0;
        m_blockBytes = std::exchange(other.m_blockBytes, 0);
        m_filled = std::exchange(other.m_filled, 0);
        m_limit = m_size;  // the next write asks for its pages
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;    // elements the block holds
    std::size_t m_limit = 0;       // a write reaching this size looks at the room again (at most the capacity)
    std::size_t m_blockBytes = 0;  // the block's size: a mapping from kMappedFrom up, else a heap block
    std::size_t m_filled = 0;      // bytes of a mapping asked of the filler so far
};

}  // namespace vyn
