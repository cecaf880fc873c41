#include "platform/core/NewMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/core/Trace.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace vyn {

void PrepareForWriting(void* data, size_t bytes)
{
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(page - 1);
    if (!data || end <= begin) return;
    // Only a speed-up: the pages are backed on first touch anyway if this is refused.
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
        VYN_TRACE("memory", "pages not backed ahead of writing: errno %d", errno);
}

}  // namespace vyn
