#pragma once
// Replacing a file safely: the new content goes to a fresh file beside the target (created
// exclusively under an unpredictable name, never following a link), is flushed to the disk, and
// only then renamed over the target. A failure at any point leaves the target as it was.
//
// What is replaced is what the user sees as the file: a symbolic link is followed and its target
// replaced (the link stays a link); a link to nothing, a target that is not a regular file (a
// folder, a device, a pipe) and a file the user may not write are refused. The replacement keeps
// the old file's permission bits; a new file gets `newFileMode` narrowed by the umask.
//
// A save that never ended (the process was killed or crashed) leaves its temporary file; the next
// save of the same file removes every such leftover of that file, never one of a save still under
// way (each save holds a lock on its temporary file until it is done). Errors name the file the
// caller gave, never the temporary one.
#include <functional>

#include "platform/core/CFile.h"
#include "platform/core/Export.h"

namespace vyn {
// Writes `path` through `write`, which fills the file it is given. Throws what `write` throws or a
// CFileException that says why; on any failure the temporary file is removed and the target untouched.
PLATFORM_API void WriteFileReplacing(const char* path, const std::function<void(CFile&)>& write,
                                     UINT newFileMode = 0666);

// For a program's start-up: a write past the file-size limit (ulimit -f) then fails with EFBIG
// as any write error does (the save reports it, removes its temporary file and keeps the old
// one) instead of the limit's signal ending the process.
PLATFORM_API void IgnoreFileSizeSignal();
}  // namespace vyn
