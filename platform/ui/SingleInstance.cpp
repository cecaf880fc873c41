// The single-instance rule over a local socket in the private temporary folder (mode 0700, owned
// by the user), so no other user can answer in the first instance's place or block it.
#include "platform/ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include "platform/core/Paths.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/Frame.h"
#include "platform/ui/internal/WndImpl.h"

namespace {

constexpr char kActivateRequest[] = "activate\n";
constexpr int kListenBacklog = 8;

bool AddressFor(const CString& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.GetLength()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.GetString(), static_cast<size_t>(path.GetLength()));
    return true;
}

// Connects to a listening instance and sends the request; false when nobody listens.
bool AskRunningInstance(const CString& path)
{
    sockaddr_un address;
    if (!AddressFor(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (connected) {
        // The request is one short line; a peer that went away meanwhile is no matter.
        [[maybe_unused]] const ssize_t sent = ::send(fd, kActivateRequest, sizeof kActivateRequest - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
    return connected;
}

int Listen(const CString& path)
{
    sockaddr_un address;
    if (!AddressFor(path, address)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kListenBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Letters, digits, '-' and '_' of the name; anything else becomes '_' (no path can be formed).
CString SafeFileName(const char* name)
{
    CString safe;
    for (const char* p = name ? name : ""; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    return safe.IsEmpty() ? CString("instance") : safe;
}

// Serialises the check-then-listen of two starts racing each other.
class FolderLock {
public:
    explicit FolderLock(const CString& path) : m_fd(::open(path.GetString(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~FolderLock()
    {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }

private:
    int m_fd;
};

void BringMainWindowForward()
{
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsWindow()) return;
    main->ShowWindow(SW_RESTORE);
    main->SetForegroundWindow();
}

}  // namespace

struct CSingleInstance::Listener {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onAnotherStart;

    ~Listener()
    {
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
    void AcceptAll()
    {
        for (;;) {
            const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (peer < 0) return;
            // Any connection is a request to come forward; what it sends is not used.
            ::close(peer);
            onAnotherStart();
        }
    }
};

CSingleInstance::CSingleInstance(const char* name)
{
    const CString folder = vyn::GetTempFolder();
    const CString file = SafeFileName(name);
    m_socketPath = vyn::JoinPath(folder, file + ".instance");
    m_lockPath = vyn::JoinPath(folder, file + ".instance-lock");
}

CSingleInstance::~CSingleInstance()
{
    if (m_listener) {
        m_listener.reset();
        ::unlink(m_socketPath.GetString());
    }
}

BOOL CSingleInstance::Claim(std::function<void()> onAnotherStart)
{
    vyn::ui::EnsureApplication();
    FolderLock lock(m_lockPath);
    if (AskRunningInstance(m_socketPath)) {
        m_first = FALSE;
        return FALSE;
    }
    // Nobody answers: a socket file left by a crashed instance is stale. The folder is the
    // user's own, so nothing else can have been put there.
    ::unlink(m_socketPath.GetString());
    m_first = TRUE;
    const int fd = Listen(m_socketPath);
    // Without a socket the program runs all the same, only without the rule.
    if (fd < 0) return TRUE;
    m_listener = std::make_unique<Listener>();
    m_listener->fd = fd;
    m_listener->onAnotherStart = onAnotherStart ? std::move(onAnotherStart) : std::function<void()>(BringMainWindowForward);
    m_listener->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Listener* listener = m_listener.get();
    QObject::connect(listener->notifier.get(), &QSocketNotifier::activated, listener->notifier.get(),
                     [listener] { listener->AcceptAll(); });
    return TRUE;
}
