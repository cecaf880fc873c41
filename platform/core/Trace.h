#pragma once
// A diagnostic trace that says why an operation failed: which command, which pipe, what came back.
// Off by default. The environment variable VYN_TRACE switches it on when the process starts:
//   VYN_TRACE=1 (or "stderr")  lines go to standard error;
//   VYN_TRACE=file             lines are appended to "trace.log" in the user's data folder.
// Call sites use VYN_TRACE(area, format, ...) so that nothing is formatted while the trace is off.
#include <functional>

#include "platform/core/Export.h"

namespace vyn {

// True when lines are being written (the variable's state at the first call, or a test's sink).
PLATFORM_API bool TraceEnabled();

// Writes one line "HH:MM:SS.mmm area: message" (the message in the "C" locale, no newline needed).
PLATFORM_API void TraceWrite(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests see every line through a sink instead of the configured target; an empty sink restores it.
using TraceSink = std::function<void(const char* line)>;
PLATFORM_API void SetTraceSinkForTesting(TraceSink sink);

}  // namespace vyn

#define VYN_TRACE(area, ...)                                             \
    do {                                                                 \
        if (::vyn::TraceEnabled()) ::vyn::TraceWrite(area, __VA_ARGS__); \
    } while (0)
