/*
 * Starts programs with posix_spawnp, exchanges data with them over pipes, and waits for, kills and
 * reaps them. Start fills in the pid, the program's pipe ends and a pid descriptor, on which the
 * later calls depend. Waiting has two stages: HasEnded sees the end without collecting the child,
 * then Reap collects it and stores the exit code. The launcher service on top uses one CProcess
 * for each program, and is reached through a pointer that can be swapped.
 */
#include "platform/core/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/core/Futex.h"

extern char** environ;

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kFirstFdToClose = 3;  // the child keeps only standard input, output and error
// A child ended by a signal gets this plus the signal's number as its exit code, as in shells:
// SIGKILL, 9, gives 137.
constexpr int kSignalExitBase = 128;
// Without a pid descriptor, a wait looks at the child again this often.
constexpr DWORD kReapPollMs = 2;

CString SystemMessage(int error)
{
    const char* text = strerrordesc_np(error);
    return text ? CString(text) : CString("unknown error");
}

// The descriptor becomes readable when the process ends, so poll can sleep until then. Where the
// kernel lacks the call this gives -1, and WaitEnded looks at intervals instead.
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The -1 makes a second close harmless and marks the pipe as absent for the reads, the writes and
// poll.
void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// write() that turns a reader gone into EPIPE without the process-killing SIGPIPE.
ssize_t WriteWithoutSigpipe(int fd, const void* data, size_t size)
{
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The signal goes to the writing thread, so blocking it here keeps it pending until
    // sigtimedwait takes it. Restoring the mask before that would let it through.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EPIPE) {
        const int savedErrno = errno;
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);  // drop the SIGPIPE it raised for this thread
        errno = savedErrno;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Up to `size` bytes from a pipe of the program; 0 at its end, -1 on an error or without the pipe.
long ReadPipe(int fd, void* buffer, size_t size)
{
    if (fd < 0) return -1;
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return static_cast<long>(got);
    }
}

CSystemProcessLauncher g_systemLauncher;
// The pointer owns nothing: a launcher put here must outlive every call made through it.
std::atomic<IProcessLauncher*> g_launcher{&g_systemLauncher};

}  // namespace

// Does not kill a child that still runs. The reaping thread gets a copy of the pid because the
// object is gone before the child ends; a child already collected is left out, as its pid may
// belong to another process by now.
CProcess::~CProcess()
{
    CloseInput();
    CloseOutput();
    CloseErrors();
    CloseFd(m_pidFd);
    if (m_pid > 0 && !m_ended) {
        // Nobody waits for it any more: reap it when it ends, so it leaves no zombie.
        std::thread([pid = m_pid] { waitpid(pid, nullptr, 0); }).detach();
    }
}

// An object starts one program in its life, since m_pid stays set after the program ends. A failed
// spawn sets it back to -1, so Start may be tried again.
bool CProcess::Start(const ProcessOptions& options)
{
    if (m_pid > 0) {
        m_error = "This process object has already started a program";
        return false;
    }
    if (options.argv.empty() || options.argv[0].empty()) {
        m_error = "No program given";
        return false;
    }
    int inputPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of programs that other threads start meanwhile; a stray copy
    // of a write end would hold off the reader's end of file. The copies dup2 makes for the child
    // don't carry the flag.
    if ((options.pipeStdin && pipe2(inputPipe, O_CLOEXEC) != 0) ||
        (options.pipeStdout && pipe2(outputPipe, O_CLOEXEC) != 0) ||
        (options.pipeStderr && pipe2(errorPipe, O_CLOEXEC) != 0)) {
        m_error = "Cannot make a pipe: " + SystemMessage(errno);
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]}) {
            if (fd >= 0) close(fd);
        }
        return false;
    }

    SpawnSetup setup;
    // Without a pipe the child reads end of file at once, while its output and errors go where
    // this program's own go.
    if (options.pipeStdin) {
        posix_spawn_file_actions_adddup2(&setup.actions, inputPipe[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (options.pipeStdout) posix_spawn_file_actions_adddup2(&setup.actions, outputPipe[1], STDOUT_FILENO);
    if (options.pipeStderr) posix_spawn_file_actions_adddup2(&setup.actions, errorPipe[1], STDERR_FILENO);
    // Actions run in the order they were added, so this must follow the dup2 calls, whose source
    // descriptors it closes.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kFirstFdToClose);
    // A clean signal state, and a process group of its own so that Kill reaches its children.
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    // Each attribute set above takes effect only with its flag here.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const std::string& argument : options.argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The error comes back as the result, not in errno. A name without a slash is looked up in
    // PATH.
    const int result = posix_spawnp(&m_pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);

    // The child's ends are the child's alone now.
    if (inputPipe[0] >= 0) close(inputPipe[0]);
    // Left open here, this write end would keep ReadOutput from ever reaching the end of the
    // output.
    if (outputPipe[1] >= 0) close(outputPipe[1]);
    if (errorPipe[1] >= 0) close(errorPipe[1]);
    m_input = inputPipe[1];
    m_output = outputPipe[0];
    m_errors = errorPipe[0];
    if (result != 0) {
        m_pid = -1;
        CloseInput();
        CloseOutput();
        CloseErrors();
        m_error = CString("Cannot start \"") + options.argv[0].c_str() + "\": " + SystemMessage(result);
        return false;
    }
    m_pidFd = OpenPidFd(m_pid);
    return true;
}

// Blocks until everything is written; false when the reader is gone or there is no pipe for the
// bytes left.
bool CProcess::WriteInput(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && m_input >= 0) {
        const ssize_t written = WriteWithoutSigpipe(m_input, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // Happens once Communicate has made the pipe non-blocking. If the reader goes away poll
        // returns too, and the next write reports it.
        if (written < 0 && errno == EAGAIN) {
            pollfd writable{m_input, POLLOUT, 0};
            poll(&writable, 1, -1);
            continue;
        }
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return size == 0;
}

void CProcess::CloseInput() { CloseFd(m_input); }

long CProcess::ReadOutput(void* buffer, size_t size) { return ReadPipe(m_output, buffer, size); }

void CProcess::CloseOutput() { CloseFd(m_output); }

long CProcess::ReadErrors(void* buffer, size_t size) { return ReadPipe(m_errors, buffer, size); }

void CProcess::CloseErrors() { CloseFd(m_errors); }

bool CProcess::Reap(bool block)
{
    if (m_ended) return true;
    if (m_pid <= 0) return false;
    int status = 0;
    pid_t got;
    do {
        got = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the child still runs.
    if (got == 0) return false;
    m_ended = true;
    if (got < 0) return true;  // already reaped elsewhere: the code is unknown
    m_endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + m_endSignal;
    return true;
}

// Reap may block here without overrunning the time, because the child has ended by then.
bool CProcess::Wait(DWORD milliseconds) { return WaitEnded(milliseconds) && Reap(true); }

// WNOWAIT leaves the child uncollected, so its status is still there for Reap. While it runs,
// WNOHANG leaves si_pid at 0, which doesn't match m_pid.
bool CProcess::HasEnded(bool block)
{
    if (m_ended) return true;
    siginfo_t info{};
    int got;
    do {
        got = waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (got < 0 && errno == EINTR);
    // An error (collected elsewhere) counts as ended: Reap then finds it so.
    return got < 0 || info.si_pid == m_pid;
}

// The child is looked at before the deadline, so a wait of 0 still finds one that has ended. What
// poll returns is not used: the loop asks HasEnded again after any wake-up.
bool CProcess::WaitEnded(DWORD milliseconds)
{
    if (m_pid <= 0) return false;
    if (milliseconds == INFINITE) return HasEnded(true);
    const Deadline deadline(milliseconds);
    while (!HasEnded(false)) {
        if (deadline.Expired()) return false;
        if (m_pidFd >= 0) {
            pollfd ended{m_pidFd, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(deadline.RemainingMs()));
        } else {
            usleep(kReapPollMs * 1000);
        }
    }
    return true;
}

// The negative pid addresses the process group that Start made, whose number is the child's pid.
// Once the child is collected that number may be reused, hence the test of m_ended. Kill doesn't
// wait; a Wait must follow to collect the child.
void CProcess::Kill()
{
    if (m_pid > 0 && !m_ended) kill(-m_pid, SIGKILL);
}

// Serves both pipes in one loop: if all input were written first, a child blocked on a full output
// pipe would stop reading, and both sides would wait for ever. False means the time ran out. True
// doesn't mean that the child took all the input or has ended.
bool CProcess::Communicate(const std::string& input, std::string* output, DWORD milliseconds)
{
    const Deadline deadline(milliseconds);
    // poll reports room for some bytes, not for all of them; a blocking write of the rest could
    // hang past the deadline.
    if (m_input >= 0) fcntl(m_input, F_SETFL, fcntl(m_input, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    char chunk[kReadChunk];
    for (;;) {
        // Closing gives the child its end of input. Empty input closes the pipe before the first
        // poll.
        if (m_input >= 0 && sent == input.size()) CloseInput();
        if (m_input < 0 && m_output < 0) return true;
        // poll skips a negative descriptor and leaves its revents at 0, so a closed side drops out
        // of the loop.
        pollfd fds[2] = {{m_input, POLLOUT, 0}, {m_output, POLLIN, 0}};
        const DWORD remaining = deadline.RemainingMs();
        if (poll(fds, 2, remaining == INFINITE ? -1 : static_cast<int>(remaining)) < 0 && errno != EINTR) return true;
        if (deadline.Expired()) return false;
        if (fds[0].revents) {
            const ssize_t written = WriteWithoutSigpipe(m_input, input.data() + sent, input.size() - sent);
            if (written > 0) sent += static_cast<size_t>(written);
            if (written < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // it stopped reading
        }
        // A hang-up sets revents too: what is left in the pipe is read first, then a read of 0
        // closes it.
        if (fds[1].revents) {
            const long got = ReadOutput(chunk, sizeof chunk);
            if (got > 0 && output) output->append(chunk, static_cast<size_t>(got));
            if (got <= 0) CloseOutput();
        }
    }
}

// ---- the launcher service -------------------------------------------------------------------

IProcessLauncher::~IProcessLauncher() = default;

ProcessOutcome CSystemProcessLauncher::Run(const ProcessRequest& request)
{
    ProcessOutcome outcome;
    CProcess process;
    if (!process.Start(ProcessOptions{request.argv, request.sendInput, request.captureOutput, request.hidden})) {
        outcome.error = process.ErrorText();
        return outcome;
    }
    outcome.started = true;
    // One deadline covers both steps: of 1000 ms, an exchange that takes 700 leaves 300 for the
    // wait. Output read before a time-out is kept.
    const Deadline deadline(request.timeoutMs);
    outcome.timedOut = !process.Communicate(request.input, &outcome.output, deadline.RemainingMs()) ||
                       !process.Wait(deadline.RemainingMs());
    if (outcome.timedOut) {
        process.Kill();
        process.Wait(INFINITE);
    }
    outcome.exitCode = process.ExitCode();
    return outcome;
}

// The process object is destroyed on return, and its destructor leaves a running child to a
// reaping thread, so this doesn't wait for the program.
bool CSystemProcessLauncher::Launch(const std::vector<std::string>& argv, bool hidden, CString* error)
{
    CProcess process;
    if (process.Start(ProcessOptions{argv, false, false, hidden})) return true;
    if (error) *error = process.ErrorText();
    return false;
}

// A launcher that cannot watch (a test's) only launches.
bool IProcessLauncher::LaunchWatched(const std::vector<std::string>& argv, bool hidden, DWORD, std::function<void(int)>,
                                     CString* error)
{
    return Launch(argv, hidden, error);
}

// True means only that the program started. With a watch of 2000 ms, an exit with code 3 after 50
// ms calls failed(3), while an exit after 3000 ms goes unreported. The callback runs on the
// watching thread, so what it refers to must live until the watch is over.
bool CSystemProcessLauncher::LaunchWatched(const std::vector<std::string>& argv, bool hidden, DWORD watchMs,
                                           std::function<void(int)> failed, CString* error)
{
    auto process = std::make_shared<CProcess>();
    if (!process->Start(ProcessOptions{argv, false, false, hidden})) {
        if (error) *error = process->ErrorText();
        return false;
    }
    // A program still running when the watch ends runs on; the process object reaps it then.
    std::thread([process, watchMs, failed = std::move(failed)] {
        if (process->Wait(watchMs) && process->ExitCode() != 0 && failed) failed(process->ExitCode());
    }).detach();
    return true;
}

// Null selects the system launcher. The previous launcher is returned, never null, so that a
// caller can put it back.
IProcessLauncher* SetProcessLauncher(IProcessLauncher* launcher)
{
    return g_launcher.exchange(launcher ? launcher : &g_systemLauncher);
}

IProcessLauncher& GetProcessLauncher() { return *g_launcher.load(); }
