#pragma once
// Starting other programs: always by argument vector, never through a shell, so no character
// of an argument can change what runs. Standard input and output can be pipes; there are no
// windows here, so "hidden" is only recorded. A program that cannot be started is an error
// with the system's reason, never a silent success.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Handle.h"
#include "platform/core/Types.h"

struct ProcessOptions {
    // argv[0] is the program: a path, or a bare name looked up in PATH.
    std::vector<std::string> argv;
    bool pipeStdin = false;   // else standard input is /dev/null
    bool pipeStdout = false;  // else the output goes where ours goes
    bool hidden = false;
    bool pipeStderr = false;  // else its messages go where ours go
};

// One started program. Destroying the object closes the pipes; a program still running then
// runs on and is reaped in the background.
class PLATFORM_API CProcess {
public:
    CProcess() = default;
    ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // False when the program could not be started; ErrorText() says why. Once per object.
    bool Start(const ProcessOptions& options);
    const CString& ErrorText() const { return m_error; }
    pid_t Id() const { return m_pid; }

    // Writes the whole buffer; false when the program no longer reads its input.
    bool WriteInput(const void* data, size_t size);
    void CloseInput();
    // Up to `size` bytes of the program's output; 0 at its end, -1 on an error.
    long ReadOutput(void* buffer, size_t size);
    void CloseOutput();
    // Up to `size` bytes of what the program wrote to its standard error (pipeStderr); 0 at its
    // end, -1 on an error. Read from a thread of its own beside the output, so that neither pipe
    // can fill while the other is read.
    long ReadErrors(void* buffer, size_t size);
    void CloseErrors();
    // Writes `input` (then closes the input) while reading the output to its end into *output
    // (when given), so that neither side can fill a pipe and wait for the other. False at the
    // time-out, the program still running.
    bool Communicate(const std::string& input, std::string* output, DWORD milliseconds);

    // True when the program has ended within the time (INFINITE: no limit).
    bool Wait(DWORD milliseconds);
    // The same, leaving the ended program uncollected: until Wait collects it, its process group
    // can still be killed (what it started and left running) without reaching another program
    // that has come to use its number.
    bool WaitEnded(DWORD milliseconds);
    // Ends the program and everything it started (its process group) at once.
    void Kill();
    // The program's exit code, or 128 + the signal number that ended it; -1 while it runs.
    int ExitCode() const { return m_exitCode; }
    // The signal that ended the program, or 0 when it ended by itself (or still runs).
    int EndSignal() const { return m_endSignal; }

private:
    bool Reap(bool block);
    bool HasEnded(bool block);

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    int m_endSignal = 0;
    CString m_error;
};

// Running a program to its end, as a replaceable service (tests install a fake).
struct ProcessRequest {
    std::vector<std::string> argv;
    bool sendInput = false;  // write `input` to the program's standard input, then close it
    std::string input;
    bool captureOutput = false;
    bool hidden = false;
    DWORD timeoutMs = INFINITE;  // the program is killed when it runs longer
};

struct ProcessOutcome {
    bool started = false;
    CString error;  // why it did not start
    bool timedOut = false;
    int exitCode = -1;
    std::string output;
};

class PLATFORM_API IProcessLauncher {
public:
    virtual ~IProcessLauncher();
    // Feeds the input, collects the output (also while the program still reads its input),
    // waits for the end or the time-out.
    virtual ProcessOutcome Run(const ProcessRequest& request) = 0;
    // Starts the program and returns at once; it runs on by itself.
    virtual bool Launch(const std::vector<std::string>& argv, bool hidden, CString* error) = 0;
    // Launch, watching the program for `watchMs`: when it ends by itself within that time with an
    // exit code other than 0, `failed` hears the code on a thread of its own. For openers that
    // report at once that they found nothing to open with, but may stay as long as what they start.
    virtual bool LaunchWatched(const std::vector<std::string>& argv, bool hidden, DWORD watchMs,
                               std::function<void(int exitCode)> failed, CString* error);
};

class PLATFORM_API CSystemProcessLauncher final : public IProcessLauncher {
public:
    ProcessOutcome Run(const ProcessRequest& request) override;
    bool Launch(const std::vector<std::string>& argv, bool hidden, CString* error) override;
    bool LaunchWatched(const std::vector<std::string>& argv, bool hidden, DWORD watchMs,
                       std::function<void(int exitCode)> failed, CString* error) override;
};

// Installs a launcher for the whole process and returns the previous one; nullptr restores
// the system launcher. The caller keeps the launcher alive while it is installed.
PLATFORM_API IProcessLauncher* SetProcessLauncher(IProcessLauncher* launcher);
PLATFORM_API IProcessLauncher& GetProcessLauncher();
