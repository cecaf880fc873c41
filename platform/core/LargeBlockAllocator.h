#pragma once
// An allocator for containers that grow to tens or hundreds of megabytes, such as the decoded
// items of a long capture. Blocks of 2 MiB and more are mapped on their own and marked for huge
// pages, so that filling one costs a page fault per 2 MiB instead of one per 4 KiB: on a virtual
// machine a fault costs microseconds, and the faults of a growing item list were most of the time
// a first decoding took. Smaller blocks come from the ordinary heap. Where the system gives no
// huge pages the mapping works as any other memory.
#include <sys/mman.h>

#include <cstddef>
#include <limits>
#include <new>
#include <utility>

namespace vyn {

template <class T>
class LargeBlockAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    LargeBlockAllocator() = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) - kHugePage) throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage) return static_cast<T*>(::operator new(bytes));
        void* block = mmap(nullptr, Mapped(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        madvise(block, Mapped(bytes), MADV_HUGEPAGE);  // a wish: refused, the block stays usable
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage)
            ::operator delete(block);
        else
            munmap(block, Mapped(bytes));
    }

    friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }

private:
    // Whole huge pages, so the block's last page can be a huge one too.
    static std::size_t Mapped(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
};

// The same blocks for arrays that are filled right after they grow (a capture's runs read from a
// document): growing by resize leaves the new elements default-initialised (for numbers, as the
// memory was), so each byte is written once, by the reader, instead of cleared first.
template <class T>
class LargeBlockBufferAllocator : public LargeBlockAllocator<T> {
public:
    template <class U>
    struct rebind {
        using other = LargeBlockBufferAllocator<U>;
    };

    LargeBlockBufferAllocator() = default;
    template <class U>
    LargeBlockBufferAllocator(const LargeBlockBufferAllocator<U>&) noexcept
    {}

    template <class U>
    void construct(U* at) noexcept(noexcept(U()))
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const LargeBlockBufferAllocator&, const LargeBlockBufferAllocator&) { return true; }
};

}  // namespace vyn
