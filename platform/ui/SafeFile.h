#pragma once
// Replacing a file safely: the new content goes to a fresh file beside the target (created
// exclusively under an unpredictable name, never following a link), is flushed to the disk, and
// only then renamed over the target. A failure at any point leaves the target as it was.
#include <functional>

#include "platform/core/CFile.h"
#include "platform/core/Export.h"

namespace vyn::ui {
// Writes `path` through `write`, which fills the file it is given. Throws what `write` throws or a
// CFileException; on any failure the temporary file is removed and the target untouched. An
// existing target keeps its permission bits.
PLATFORM_API void WriteFileReplacing(const char* path, const std::function<void(CFile&)>& write);
}  // namespace vyn::ui
