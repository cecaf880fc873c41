/*
 * Lets the first start of a program listen on a local socket and later starts pass it their
 * arguments. Claim decides by a named mutex: the process that created it binds the socket and
 * starts the watcher thread, one that found it sends its arguments and gets FALSE. Watch accepts
 * one connection at a time; Serve reads it, posts the show message to the window and passes the
 * arguments to the handler on the UI thread. The window handle and stop flag are atomics and the
 * handler has a lock, because the watcher thread shares them with the callers.
 */
#include "platform/ui/SingleInstance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/NamedObjects.h"
#include "platform/core/Paths.h"
#include "platform/core/Trace.h"
#include "platform/ui/UiApp.h"

namespace {

// Process-wide because ShowMessage is static, and atomic because Serve reads it on the watcher
// thread.
std::atomic<UINT> g_showMessage{0};
constexpr int kPollMs = 250;          // the stop flag is looked at this often even without the stop signal
constexpr int kConnectAttempts = 10;  // the first instance may be between its claim and its listen
constexpr int kConnectPauseMs = 20;
constexpr int kReceiveTimeoutMs = 1000;  // a caller that stalls is dropped, the watcher goes on

bool SocketAddress(const CString& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too: the zeroed byte after the copy has to
    // remain as the terminator.
    if (static_cast<size_t>(path.GetLength()) >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.GetString(), static_cast<size_t>(path.GetLength()));
    return true;
}

// The socket's file name: processes of one named-object scope (a test run) meet only one another,
// so a program started by a test neither reaches nor replaces the socket of the user's program.
CString SocketFileName(const CString& name)
{
    CString file = name;
    if (const char* scope = std::getenv(kNamedObjectScopeVariable); scope && *scope) {
        file += '.';
        // Other characters become '_', so a scope cannot add a '/' to the path: name "Foo" with
        // scope "run/7" gives "Foo.run_7.instance". The cast matters because isalnum is undefined
        // for negative char values.
        for (const char* c = scope; *c; ++c)
            file += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' ? *c : '_';
    }
    return file + ".instance";
}

// The arguments as NUL-terminated texts, one after the other.
std::string Pack(const std::vector<CString>& arguments)
{
    std::string bytes;
    for (const CString& argument : arguments) {
        bytes.append(argument.GetString(), static_cast<size_t>(argument.GetLength()));
        // The NUL also marks an empty argument, so {"a", "", "b"} travels as the five bytes a,
        // NUL, NUL, b, NUL and keeps its count.
        bytes.push_back('\0');
    }
    return bytes;
}

// Reverses Pack. Arguments past kMaxForwardedArguments are ignored, and no bytes give an empty
// list.
std::vector<CString> Unpack(const std::string& bytes)
{
    std::vector<CString> arguments;
    size_t start = 0;
    while (start < bytes.size() && arguments.size() < CSingleInstance::kMaxForwardedArguments) {
        const size_t end = bytes.find('\0', start);
        if (end == std::string::npos) break;  // a cut-off last argument is dropped, not guessed at
        arguments.emplace_back(bytes.substr(start, end - start).c_str());
        start = end + 1;
    }
    return arguments;
}

void SendArguments(const CString& path, const std::vector<CString>& arguments)
{
    sockaddr_un address{};
    if (!SocketAddress(path, &address)) return;
    std::string bytes = Pack(arguments);
    // The cut may fall inside an argument; that one then lacks its NUL and Unpack drops it, while
    // those before it arrive whole.
    if (bytes.size() > CSingleInstance::kMaxForwardedBytes) bytes.resize(CSingleInstance::kMaxForwardedBytes);
    // Ten tries with pauses of 20 ms give the first instance about 200 ms to begin listening. Each
    // try takes a new socket, since the state of one whose connect failed is unspecified.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            for (size_t sent = 0; sent < bytes.size();) {
                // MSG_NOSIGNAL turns a connection closed by the receiver into an error return;
                // otherwise SIGPIPE could end this process.
                const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(fd);
            return;
        }
        ::close(fd);
        ::usleep(kConnectPauseMs * 1000);
    }
    VYN_TRACE("ui", "the running instance did not answer at %s", path.GetString());
}

}  // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance()
{
    // The flag is set before the signal is written, so a watcher that wakes for any reason finds
    // it.
    m_stop = true;
    if (m_stopSignal >= 0) {
        const std::uint64_t one = 1;
        if (::write(m_stopSignal, &one, sizeof one) != sizeof one)
            VYN_TRACE("ui", "instance watcher: the stop signal failed (%s); it stops at its next poll",
                      std::strerror(errno));
    }
    // The watcher uses both descriptors, so they are closed only after it has ended.
    if (m_watcher.joinable()) m_watcher.join();
    if (m_stopSignal >= 0) ::close(m_stopSignal);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_socketPath.GetString());
    }
    // Released last: if the name were free earlier, a new first instance could bind at the same
    // path and the unlink above would remove its socket file.
    if (m_mutex) CloseHandle(m_mutex);
}

UINT CSingleInstance::ShowMessage() { return g_showMessage.load(); }

BOOL CSingleInstance::Claim(LPCTSTR name, const std::vector<CString>& arguments)
{
    // A missing name or a second claim on the same object also gives FALSE, with nothing
    // forwarded.
    if (!name || !*name || m_mutex) return FALSE;
    g_showMessage = RegisterWindowMessage(CString(name) + ".ShowInstance");
    bool existed = false;
    m_mutex = CreateNamedMutex(CString(name) + ".Instance", false, &existed);
    if (!m_mutex) return TRUE;  // without the name the program still runs
    try {
        m_socketPath = vyn::JoinPath(vyn::GetTempFolder(), SocketFileName(name));
    } catch (const CException&) {
        VYN_TRACE("ui", "no private folder for the instance socket: arguments are not forwarded");
        // The mutex alone still decides who is first.
        return !existed;
    }
    if (existed) {
        SendArguments(m_socketPath, arguments);
        return FALSE;
    }
    // Only the process that created the name gets this far, so a socket file already at the path
    // is taken for a leftover. It has to go, because bind fails on an existing file.
    sockaddr_un address{};
    if (!SocketAddress(m_socketPath, &address)) return TRUE;
    ::unlink(m_socketPath.GetString());  // left by a first instance that crashed
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0) {
        VYN_TRACE("ui", "cannot listen at %s: %s", m_socketPath.GetString(), std::strerror(errno));
        if (m_listener >= 0) ::close(m_listener);
        // Back to -1 so that the destructor neither closes the descriptor again nor unlinks a path
        // this object did not bind.
        m_listener = -1;
        return TRUE;
    }
    m_stopSignal = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopSignal < 0)
        VYN_TRACE("ui", "no stop signal for the instance watcher (%s): it stops at its next poll",
                  std::strerror(errno));
    // Started last, because Watch reads m_listener and m_stopSignal without a lock.
    m_watcher = std::thread([this] { Watch(); });
    return TRUE;
}

void CSingleInstance::SetWindow(CWnd* wnd) { m_window = wnd ? wnd->m_hWnd : nullptr; }

void CSingleInstance::SetArgumentsHandler(ArgumentsHandler handler)
{
    std::lock_guard guard(m_handlerLock);
    m_handler = std::move(handler);
}

void CSingleInstance::Watch()
{
    while (!m_stop) {
        // The stop signal ends the wait at once; without one the poll's time-out lets the flag be seen.
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_stopSignal, POLLIN, 0}};
        const nfds_t count = m_stopSignal >= 0 ? 2 : 1;
        // Time-outs and interrupted waits both return to the loop condition, where m_stop is
        // looked at again.
        if (::poll(waits, count, kPollMs) <= 0) continue;
        if (count == 2 && waits[1].revents != 0) return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Serve(connection);
        ::close(connection);
    }
}

void CSingleInstance::Serve(int connection)
{
    // The folder is the user's own; the peer's user is checked as well.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        VYN_TRACE("ui", "instance socket: a process of another user was refused");
        return;
    }
    const timeval timeout{0, kReceiveTimeoutMs * 1000};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < kMaxForwardedBytes) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        // Clips the last block to the limit: with 65000 bytes held, only 536 of a full 4096 are
        // taken.
        bytes.append(buffer,
                     static_cast<size_t>(std::min<size_t>(static_cast<size_t>(n), kMaxForwardedBytes - bytes.size())));
    }
    // Posted even when no arguments came, so a plain second start still brings the window forward.
    if (HWND hwnd = m_window.load()) ::PostMessage(hwnd, ShowMessage(), 0, 0);
    std::vector<CString> arguments = Unpack(bytes);
    std::lock_guard guard(m_handlerLock);
    if (m_handler) {
        // The handler is copied into the posted call, which therefore does not touch this object
        // when it runs.
        vyn::ui::PostToUiThread([handler = m_handler, arguments = std::move(arguments)] { handler(arguments); });
    }
}
