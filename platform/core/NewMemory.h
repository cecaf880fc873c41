#pragma once
// Memory the process has just been given is backed a page at a time, on the first touch of each
// page; inside some virtual machines each of those faults costs far more than copying the page.
// A large block about to be written whole is better backed in one request.
#include <cstddef>

#include "platform/core/Export.h"

namespace vyn {

// Backs the whole pages inside [data, data + bytes) now, ready for writing, without changing what
// they hold. A system that cannot do it leaves the pages to be backed on first touch, as usual.
PLATFORM_API void PrepareForWriting(void* data, size_t bytes);

}  // namespace vyn
