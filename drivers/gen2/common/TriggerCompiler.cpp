#include "TriggerCompiler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Trace.h"

namespace gen2 {

std::vector<std::string> CompilerArguments(const CompilerRequest& request)
{
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.f", request.rate);
    return {request.program, "/g", std::to_string(request.modelCode), rate};
}

namespace {

// Kills the compiler when it outlives its time; disarmed when the run ends first.
class Watchdog {
public:
    Watchdog(CProcess& process, DWORD timeoutMs) : m_thread([this, &process, timeoutMs] { Run(process, timeoutMs); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool Fired()
    {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    void Run(CProcess& process, DWORD timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; })) return;
        m_fired = true;
        process.Kill();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

// Says in the trace why the run gave no program.
void TraceOutcome(const CompilerResult& result, DWORD timeoutMs)
{
    if (result.timedOut) {
        VYN_TRACE("gen2", "trigger compiler ran longer than %u ms and was stopped", timeoutMs);
    } else if (result.endSignal) {
        VYN_TRACE("gen2", "trigger compiler died of signal %d after %zu bytes", result.endSignal, result.output.size());
    } else if (result.discarded) {
        VYN_TRACE("gen2", "trigger compiler wrote %llu bytes more than the trigger memory holds",
                  static_cast<unsigned long long>(result.discarded));
    } else if (result.output.empty()) {
        VYN_TRACE("gen2", "trigger compiler produced no program");
    }
}

}  // namespace

CompilerResult RunTriggerCompiler(const CompilerRequest& request)
{
    CompilerResult result;
    CProcess process;
    ProcessOptions options;
    options.argv = CompilerArguments(request);
    options.pipeStdin = true;
    options.pipeStdout = true;
    options.pipeStderr = true;
    options.hidden = true;
    if (!process.Start(options)) {
        result.error = process.ErrorText();
        VYN_TRACE("gen2", "trigger compiler: %s", result.error.GetString());
        return result;
    }
    result.started = true;
    {
        Watchdog watchdog(process, request.timeoutMs);
        // The input goes in from its own thread while this one reads the output.
        std::thread writer([&process, text = request.text] {
            process.WriteInput(text.data(), text.size());
            process.CloseInput();
        });
        std::thread errors([&process, &diagnostics = result.diagnostics] {
            char chunk[256];
            for (long got; (got = process.ReadErrors(chunk, sizeof chunk)) > 0;)
                diagnostics.append(
                    chunk, std::min<size_t>(static_cast<size_t>(got), kCompilerDiagnosticsBytes - diagnostics.size()));
        });
        char chunk[256];
        for (;;) {
            const long got = process.ReadOutput(chunk, sizeof chunk);
            if (got <= 0) break;
            const size_t room = request.maxOutput - result.output.size();
            const size_t keep = std::min<size_t>(room, static_cast<size_t>(got));
            result.output.insert(result.output.end(), chunk, chunk + keep);
            result.discarded += static_cast<uint64_t>(got) - keep;
        }
        // The output has ended: the compiler closed it, or died, or was killed. Only how it ends tells
        // whether what it wrote is a whole program, so it is given until the time-out to end by itself.
        process.CloseOutput();
        process.WaitEnded(INFINITE);  // the watchdog ends it at the time-out
        // What it started and left running holds its pipes: it is ended, so that the writer and the
        // error reader return and nothing waits forever.
        process.Kill();
        writer.join();
        errors.join();
        process.CloseErrors();
        result.timedOut = watchdog.Fired();
    }
    process.Wait(INFINITE);
    if (result.timedOut) {
        result.error = "The trigger compiler did not finish in time";
    } else {
        result.endSignal = process.EndSignal();
        if (result.endSignal == 0) result.exitCode = process.ExitCode();
    }
    TraceOutcome(result, request.timeoutMs);
    return result;
}

std::string CompilerPath(const std::string& programFolder)
{
    return vyn::JoinPath(programFolder.c_str(), kCompilerFileName).GetString();
}

bool CompilerPresent(const std::string& programFolder)
{
    struct stat info {};
    const std::string path = CompilerPath(programFolder);
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace gen2
