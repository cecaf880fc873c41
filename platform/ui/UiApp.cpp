// The application object, the UI thread, and sends between threads.
#include "platform/ui/UiApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/Sync.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/PostedQueue.h"
#include "platform/ui/internal/ToolkitStyle.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

// A send from another thread, waiting for the UI thread to run it.
struct SendJob {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::function<void()> work;  // a job of RunOnUiThread instead of a message
};

struct SendQueue {
    std::mutex lock;
    std::condition_variable changed;  // a job arrived or finished
    std::deque<SendJob*> jobs;
};

SendQueue& Sends()
{
    static SendQueue* queue = new SendQueue;  // lives to the end: workers may still wait on it
    return *queue;
}

void WakeUiThreadForSends();

// From a worker: queues the job, wakes the UI thread and waits until it has run.
void RunJobOnUiThread(SendJob& job)
{
    SendQueue& q = Sends();
    {
        std::lock_guard guard(q.lock);
        q.jobs.push_back(&job);
    }
    q.changed.notify_all();
    WakeUiThreadForSends();
    std::unique_lock guard(q.lock);
    q.changed.wait(guard, [&] { return job.done; });
}

// The toolkit's event queue hands a posted event to the UI thread under locks of its own, which the
// thread sanitizer cannot see (the toolkit is not built with it): the post and the delivery say so
// themselves, so that what a worker wrote into an event is known to come before the UI thread
// reads it and the toolkit frees it.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void HandOver(QEvent* e) { __tsan_release(e); }
void TakeOver(QEvent* e) { __tsan_acquire(e); }
#else
void HandOver(QEvent*) {}
void TakeOver(QEvent*) {}
#endif

// Events the UI thread handles for the layer: posted messages and the wake-up for sends.
constexpr QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::User + 101);
constexpr QEvent::Type kServeSendsEvent = static_cast<QEvent::Type>(QEvent::User + 102);
constexpr QEvent::Type kPostedWorkEvent = static_cast<QEvent::Type>(QEvent::User + 103);

class PostedWork : public QEvent {
public:
    explicit PostedWork(std::function<void()> w) : QEvent(kPostedWorkEvent), work(std::move(w)) {}
    std::function<void()> work;
};

// Carries a message of the posted queue; one taken out early by PeekMessage is not sent again.
class PostedMessage : public QEvent {
public:
    explicit PostedMessage(std::shared_ptr<PostedEntry> e) : QEvent(kPostedMessageEvent), entry(std::move(e)) {}
    std::shared_ptr<PostedEntry> entry;
};

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        TakeOver(e);
        if (e->type() == kPostedMessageEvent) {
            MSG msg;
            if (TakePosted(*static_cast<PostedMessage*>(e)->entry, msg)) DispatchMessage(&msg);
            return true;
        }
        if (e->type() == kServeSendsEvent) {
            ServePendingSends();
            return true;
        }
        if (e->type() == kPostedWorkEvent) {
            static_cast<PostedWork*>(e)->work();
            return true;
        }
        return QObject::event(e);
    }
};

Dispatcher* g_dispatcher = nullptr;

void PostToDispatcher(QEvent* e)
{
    HandOver(e);
    QCoreApplication::postEvent(g_dispatcher, e);
}

void WakeUiThreadForSends() { PostToDispatcher(new QEvent(kServeSendsEvent)); }
std::thread::id g_uiThread;
int g_argc = 1;
char* g_argv[] = {nullptr, nullptr};  // the application's name, as the toolkit wants it

std::map<void*, std::function<void()>>& IdleHandlers()
{
    static std::map<void*, std::function<void()>> handlers;
    return handlers;
}

// Idle work runs once after each burst of real events, as the class library's idle loop does;
// paints and timers do not count, or an idle handler that repaints would keep the loop spinning.
bool g_idleDue = true;
bool g_idleRunning = false;  // an idle handler that waits must not start the idle work again
QPoint g_lastMousePosition;

bool RestartsIdle(const QEvent* e)
{
    if (e->type() == kServeSendsEvent || e->type() == kPostedWorkEvent) return true;
    if (e->type() == kPostedMessageEvent) {
        const UINT message = static_cast<const PostedMessage*>(e)->entry->msg.message;
        return message != WM_PAINT && message != WM_TIMER;
    }
    switch (e->type()) {
    case QEvent::MouseMove: {
        // A move to where the pointer already was is no news.
        const QPoint at = static_cast<const QMouseEvent*>(e)->globalPosition().toPoint();
        return std::exchange(g_lastMousePosition, at) != at;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: return true;
    default: return false;
    }
}

class IdleTracker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        TakeOver(e);  // the first look at an event posted from another thread
        if (RestartsIdle(e)) g_idleDue = true;
        return false;
    }
};

// The toolkit wants a private runtime folder ($XDG_RUNTIME_DIR: the user's, closed to others) and
// warns at every start when the session has none (a plain ssh or container login). The program's
// private temporary folder is such a folder, so the toolkit is given that one.
bool IsPrivateFolder(const char* path)
{
    struct stat info {};
    return path && path[0] == '/' && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

void ProvideRuntimeFolder()
{
    if (IsPrivateFolder(std::getenv("XDG_RUNTIME_DIR"))) return;
    try {
        ::setenv("XDG_RUNTIME_DIR", GetTempFolder().GetString(), 1);
    } catch (const CException&) {
        // No private folder to offer: the toolkit then says so itself.
    }
}

std::mutex g_metricLock;
std::map<int, int> g_metricOverrides;

}  // namespace

void BecomeUiThread()
{
    g_uiThread = std::this_thread::get_id();
    g_dispatcher = new Dispatcher;
    InstallEventRouter();
    // Every wait of the UI thread (events, mutexes, critical sections) serves the sends of
    // workers, so a worker sending to a window never deadlocks with the UI thread waiting for it.
    SetThreadWaitPump([] { ServePendingSends(); });
    // Idle work (update-UI of the bars) runs when the loop is about to wait after real events.
    qApp->installEventFilter(new IdleTracker);
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, g_dispatcher, [] { RunIdleWorkIfDue(); });
    }
}

void EnsureApplication()
{
    if (QCoreApplication::instance()) {
        if (!g_dispatcher) BecomeUiThread();
        return;
    }
    // Headless runs choose their platform before anything starts; the default stays the desktop's.
    ProvideRuntimeFolder();
    static std::string arg0 = AfxGetAppName().GetString();
    g_argv[0] = arg0.data();
    new QApplication(g_argc, g_argv);
    QApplication::setStyle(new CToolkitStyle);
    // The toolkit adopts the user's locale; numbers are parsed and written in "C" form
    // everywhere (atof/strtod in decoders and settings), so LC_NUMERIC goes back at once.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    BecomeUiThread();
}

bool HasApplication() { return QCoreApplication::instance() != nullptr; }

// The font database's functions may be called from any thread once the application exists.
CFontDatabaseFill::CFontDatabaseFill()
{
    EnsureApplication();
    m_thread = std::thread([] { QFontDatabase::families(); });
}

CFontDatabaseFill::~CFontDatabaseFill() { m_thread.join(); }

CString ExecutableName()
{
    try {
        const std::string path = GetExecutablePath().GetString();
        return path.substr(path.rfind('/') + 1).c_str();
    } catch (const CException&) {
        return "program";
    }
}

bool IsUiThread() { return g_dispatcher && std::this_thread::get_id() == g_uiThread; }

int RunEventLoop()
{
    EnsureApplication();
    return QCoreApplication::exec();
}

void QuitEventLoop(int code) { QCoreApplication::exit(code); }

void ProcessPendingEvents()
{
    if (!QCoreApplication::instance()) return;
    ServePendingSends();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ProcessPendingEventsEachFrame()
{
    // Reading the clock costs tens of nanoseconds here: it is read once every few steps.
    constexpr unsigned kStepsPerClockReading = 64;
    constexpr auto kFrame = std::chrono::milliseconds(16);
    thread_local unsigned stepsToClockReading = 0;
    thread_local std::chrono::steady_clock::time_point nextPass;
    if (stepsToClockReading-- != 0) return;
    stepsToClockReading = kStepsPerClockReading - 1;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPass) return;
    nextPass = now + kFrame;
    ProcessPendingEvents();
}

void ProcessEventsFor(int milliseconds, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        ProcessPendingEvents();
        RunIdleWorkIfDue();  // between passes the loop is idle
        if (done && done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WaitTakingNoInput(const std::function<bool()>& done)
{
    EnsureApplication();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    while (!done()) {
        ServePendingSends();
        QCoreApplication::sendPostedEvents();
        // Input from the window system stays queued: it reaches the windows after the wait.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QApplication::restoreOverrideCursor();
}

void ServePendingSends()
{
    if (!IsUiThread()) return;
    SendQueue& q = Sends();
    for (;;) {
        SendJob* job = nullptr;
        {
            std::lock_guard guard(q.lock);
            if (q.jobs.empty()) return;
            job = q.jobs.front();
            q.jobs.pop_front();
        }
        LRESULT result = 0;
        if (job->work)
            job->work();
        else if (CWnd* wnd = CWnd::FromHandle(job->hwnd))
            result = WndImpl::Dispatch(wnd, job->message, job->wParam, job->lParam);
        {
            std::lock_guard guard(q.lock);
            job->result = result;
            job->done = true;
        }
        q.changed.notify_all();
    }
}

bool WaitServingSends(const std::function<bool()>& ready, DWORD timeoutMs)
{
    constexpr DWORD kInfinite = 0xFFFFFFFF;
    constexpr auto kPoll = std::chrono::milliseconds(2);
    const auto start = std::chrono::steady_clock::now();
    const bool onUi = IsUiThread();
    for (;;) {
        if (onUi) ServePendingSends();
        if (ready()) return true;
        if (timeoutMs != kInfinite && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return false;
        SendQueue& q = Sends();
        std::unique_lock guard(q.lock);
        // A send arriving wakes the UI thread at once; other conditions are polled.
        q.changed.wait_for(guard, kPoll, [&] { return onUi && !q.jobs.empty(); });
    }
}

void RunOnUiThread(const std::function<void()>& work)
{
    if (IsUiThread() || !g_dispatcher) {
        work();
        return;
    }
    SendJob job;
    job.work = work;
    RunJobOnUiThread(job);
}

void PostToUiThread(std::function<void()> work)
{
    if (!g_dispatcher) return;
    PostToDispatcher(new PostedWork(std::move(work)));
}

LRESULT SendFromWorker(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    SendJob job;
    job.hwnd = hwnd;
    job.message = message;
    job.wParam = wParam;
    job.lParam = lParam;
    RunJobOnUiThread(job);
    return job.result;
}

BOOL PostToWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!g_dispatcher || !::IsWindow(hwnd)) return FALSE;
    PostToDispatcher(new PostedMessage(QueuePosted(hwnd, message, wParam, lParam)));
    return TRUE;
}

void AddIdleHandler(void* key, std::function<void()> handler)
{
    IdleHandlers()[key] = std::move(handler);
    g_idleDue = true;  // a new handler gets its first run at the next idle
}

void RemoveIdleHandler(void* key) { IdleHandlers().erase(key); }

void RunIdleHandlers()
{
    if (g_idleRunning || !IsUiThread()) return;
    g_idleRunning = true;
    auto copy = IdleHandlers();
    for (auto& [key, handler] : copy)
        handler();
    g_idleRunning = false;
}

void RunIdleWorkIfDue()
{
    if (!g_idleDue || g_idleRunning) return;
    g_idleDue = false;
    RunIdleHandlers();
}

void SetSystemMetricOverride(int index, int value)
{
    std::lock_guard guard(g_metricLock);
    if (value < 0)
        g_metricOverrides.erase(index);
    else
        g_metricOverrides[index] = value;
}

}  // namespace vyn::ui

using namespace vyn::ui;

UINT RegisterWindowMessage(LPCTSTR name)
{
    // Registered messages share one range, as the class library's do: same name, same number.
    constexpr UINT kFirstRegistered = 0xC000;
    static std::mutex lock;
    static std::map<std::string, UINT> names;
    std::lock_guard guard(lock);
    auto [it, added] = names.emplace(name ? name : "", kFirstRegistered + static_cast<UINT>(names.size()));
    return it->second;
}

int GetSystemMetrics(int index)
{
    {
        std::lock_guard guard(g_metricLock);
        auto it = g_metricOverrides.find(index);
        if (it != g_metricOverrides.end()) return it->second;
    }
    constexpr int kCursorSize = 32;
    EnsureApplication();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    switch (index) {
    case SM_CXSCREEN: return geometry.width();
    case SM_CYSCREEN: return geometry.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CXCURSOR:
    case SM_CYCURSOR: return kCursorSize;
    case SM_CXDRAG:
    case SM_CYDRAG: return QApplication::startDragDistance();
    default: return 0;
    }
}

COLORREF GetSysColor(int index)
{
    // Fixed classic colours: drawings and tests must not depend on the desktop theme.
    switch (index) {
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    default: return RGB(0, 0, 0);
    }
}

namespace vyn::ui {
InputState& CurrentInput()
{
    static InputState state;
    return state;
}
}  // namespace vyn::ui

SHORT GetKeyState(int virtualKey)
{
    // High bit set while down, as the class library reports it.
    constexpr SHORT kDown = static_cast<SHORT>(0x8000);
    if (!QCoreApplication::instance()) return 0;
    const InputState& input = CurrentInput();
    const Qt::KeyboardModifiers mods = input.valid ? input.modifiers : QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = input.valid ? input.buttons : QGuiApplication::mouseButtons();
    switch (virtualKey) {
    case VK_SHIFT: return (mods & Qt::ShiftModifier) ? kDown : 0;
    case VK_CONTROL: return (mods & Qt::ControlModifier) ? kDown : 0;
    case VK_MENU: return (mods & Qt::AltModifier) ? kDown : 0;
    case VK_LBUTTON: return (buttons & Qt::LeftButton) ? kDown : 0;
    case VK_RBUTTON: return (buttons & Qt::RightButton) ? kDown : 0;
    case VK_MBUTTON: return (buttons & Qt::MiddleButton) ? kDown : 0;
    default: return 0;
    }
}

BOOL GetCursorPos(POINT* point)
{
    if (!point) return FALSE;
    EnsureApplication();
    const QPoint p = QCursor::pos();
    point->x = p.x();
    point->y = p.y();
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsUiThread()) {
        if (!::IsWindow(hwnd) || !g_dispatcher) return 0;
        return SendFromWorker(hwnd, message, wParam, lParam);
    }
    CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? WndImpl::Dispatch(wnd, message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostToWindow(hwnd, message, wParam, lParam);
}

BOOL SetProcessDefaultLayout(DWORD layout)
{
    if (layout & ~LAYOUT_RTL) return FALSE;
    EnsureApplication();
    QGuiApplication::setLayoutDirection((layout & LAYOUT_RTL) ? Qt::RightToLeft : Qt::LeftToRight);
    return TRUE;
}

BOOL GetProcessDefaultLayout(DWORD* layout)
{
    if (!layout) return FALSE;
    *layout = HasApplication() && QGuiApplication::layoutDirection() == Qt::RightToLeft ? LAYOUT_RTL : 0;
    return TRUE;
}
