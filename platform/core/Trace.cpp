/*
 * Writes diagnostic lines to standard error, a log file or a test's sink. Each public function
 * first runs Configure, which settles the target once from the environment, so nothing reads the
 * target before it is set. TraceEnabled then answers from an atomic flag without the lock.
 * TraceWrite formats its line first and takes the lock only to output it, which keeps lines from
 * different threads whole.
 */
#include "platform/core/Trace.h"

#include <sys/stat.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/core/CString.h"
#include "platform/core/Paths.h"

namespace vyn {
namespace {

constexpr const char* kTraceVariable = "VYN_TRACE";
constexpr const char* kTraceFileName = "trace.log";

enum class Target { Off, StandardError, File };

struct TraceState {
    std::mutex lock;
    Target target = Target::Off;
    std::FILE* file = nullptr;
    TraceSink sink;
};

TraceState& State()
{
    // Built on first use, so tracing already works from the initialisers of other static objects.
    static TraceState state;
    return state;
}

std::atomic<bool> g_enabled{false};

Target TargetFromEnvironment()
{
    const char* value = std::getenv(kTraceVariable);
    // Unset, empty and "0" all mean off; a value other than these and "file" selects standard
    // error.
    if (!value || !*value || std::strcmp(value, "0") == 0) return Target::Off;
    if (std::strcmp(value, "file") == 0) return Target::File;
    return Target::StandardError;
}

// The file lies in the user's data folder; a trace that cannot open it falls back to standard error
// and says so there, so that switching the trace on never stays silent.
std::FILE* OpenTraceFile()
{
    const CString folder = GetUserDataFolder();
    CreateFolder(folder, 0700);
    const CString path = JoinPath(folder, kTraceFileName);
    // Append mode keeps the lines of earlier runs, and "e" closes the descriptor on exec so that
    // child programs don't inherit it.
    std::FILE* file = std::fopen(path, "ae");
    if (!file) std::fprintf(stderr, "trace: cannot open %s; writing to standard error\n", path.GetString());
    return file;
}

// Reads the variable once per process, before the first line.
void Configure(TraceState& state)
{
    static std::once_flag once;
    std::call_once(once, [&state] {
        state.target = TargetFromEnvironment();
        if (state.target == Target::File) state.file = OpenTraceFile();
        g_enabled = state.target != Target::Off || state.sink;
    });
}

CString TimeStamp()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    CString text;
    // Nanoseconds are cut down to milliseconds, not rounded: 45999999 prints as 045.
    text.Format("%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000);
    return text;
}

}  // namespace

bool TraceEnabled()
{
    Configure(State());
    return g_enabled.load(std::memory_order_relaxed);
}

void TraceWrite(const char* area, const char* format, ...)
{
    TraceState& state = State();
    Configure(state);
    CString message;
    va_list args;
    va_start(args, format);
    message.FormatV(format, args);
    va_end(args);
    CString line;
    line.Format("%s %s: %s", TimeStamp().GetString(), area ? area : "", message.GetString());

    std::lock_guard guard(state.lock);
    if (state.sink) {
        // The sink runs with the lock held, so it must not trace or replace the sink itself: the
        // mutex is not recursive.
        state.sink(line);
        return;
    }
    if (state.target == Target::Off) return;
    std::FILE* out = state.file ? state.file : stderr;
    std::fprintf(out, "%s\n", line.GetString());
    std::fflush(out);
}

void SetTraceSinkForTesting(TraceSink sink)
{
    TraceState& state = State();
    Configure(state);
    std::lock_guard guard(state.lock);
    state.sink = std::move(sink);
    // Removing the sink leaves the trace on only if the environment had chosen a target.
    g_enabled = state.target != Target::Off || state.sink;
}

}  // namespace vyn
