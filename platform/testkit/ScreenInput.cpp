// Real pointer input through xdotool, and waiting for the screen.
#include "platform/testkit/ScreenInput.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ui/UiApp.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::testkit {

namespace {

constexpr int kXdotoolMs = 10000;        // the longest xdotool may take on a loaded machine
constexpr int kOnScreenMs = 10000;       // the longest a window may take to show
constexpr int kSettleMs = 200;           // after it shows: the window manager's frame and moves arrive
constexpr char kApartSeconds[] = "0.3";  // between press and release, as a hand clicks
constexpr char kTypeDelayMs[] = "80";    // between keys, as a hand types

bool RunXdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.setProcessChannelMode(QProcess::ForwardedChannels);
    xdotool.start("xdotool", arguments);
    if (!xdotool.waitForStarted(kXdotoolMs)) {
        std::fprintf(stderr, "xdotool did not start: %s\n", qPrintable(xdotool.errorString()));
        return false;
    }
    if (!xdotool.waitForFinished(kXdotoolMs)) {
        xdotool.kill();
        xdotool.waitForFinished(kXdotoolMs);
        std::fprintf(stderr, "xdotool %s took over %d ms and was ended\n", qPrintable(arguments.join(' ')), kXdotoolMs);
        return false;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0) {
        std::fprintf(stderr, "xdotool %s failed (exit code %d)\n", qPrintable(arguments.join(' ')), xdotool.exitCode());
        return false;
    }
    return true;
}

// A move from where the pointer is (`from`) to `at`, which waits until the server moved it: a move
// to where it is already gets no wait, which would never end.
QStringList MoveTo(CPoint at, CPoint from)
{
    QStringList move{"mousemove", QString::number(at.x), QString::number(at.y)};
    if (at != from) move.insert(1, "--sync");
    return move;
}

// The windows the window manager manages, bottom first, as it lists them on the root window
// (_NET_CLIENT_LIST_STACKING); empty when that cannot be read.
std::vector<WId> ManagedStacking()
{
    QProcess xprop;
    xprop.start("xprop", {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    if (!xprop.waitForFinished(kXdotoolMs) || xprop.exitCode() != 0) {
        std::fprintf(stderr, "xprop could not read the window manager's stacking: %s\n",
                     qPrintable(xprop.errorString()));
        return {};
    }
    // "_NET_CLIENT_LIST_STACKING: window id # 0x200003, 0x400003"
    const QString listed = QString::fromLatin1(xprop.readAllStandardOutput()).section('#', 1);
    std::vector<WId> windows;
    for (const QString& id : listed.split(',', Qt::SkipEmptyParts))
        windows.push_back(id.trimmed().toULongLong(nullptr, 16));
    return windows;
}

CPoint PointerPlace()
{
    const QPoint at = QCursor::pos();
    return CPoint(at.x(), at.y());
}

}  // namespace

std::string WhyNoScreenInput()
{
    vyn::ui::EnsureApplication();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "the toolkit shows windows on the " + QGuiApplication::platformName().toStdString() +
               " platform, not on an X server (scripts/on-screen runs a test on one)";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) return "xdotool is not installed (scripts/setup)";
    return {};
}

std::string WhyNoWindowManager()
{
    if (std::string why = WhyNoScreenInput(); !why.empty()) return why;
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (!xprop.waitForFinished(kXdotoolMs) || xprop.exitStatus() != QProcess::NormalExit)
        return "xprop could not read the root window: " + xprop.errorString().toStdString();
    if (!QString::fromLatin1(xprop.readAllStandardOutput()).contains("window id"))
        return "no window manager manages this screen (scripts/on-screen starts one)";
    return {};
}

bool ScreenDrag(CPoint from, CPoint to)
{
    // Through a point between, as a hand moves: the window sees a move with the button down.
    const CPoint between((from.x + to.x) / 2, (from.y + to.y) / 2);
    return RunXdotool(MoveTo(from, PointerPlace()) + QStringList{"mousedown", "1"} + MoveTo(between, from) +
                      MoveTo(to, between) + QStringList{"mouseup", "1"});
}

bool ScreenMove(CPoint at) { return RunXdotool(MoveTo(at, PointerPlace())); }

bool ScreenClick(CPoint at, bool apart)
{
    const QStringList move = MoveTo(at, PointerPlace());
    if (apart) return RunXdotool(move + QStringList{"mousedown", "1", "sleep", kApartSeconds, "mouseup", "1"});
    return RunXdotool(move + QStringList{"click", "1"});
}

bool ScreenType(const char* text)
{
    return RunXdotool({"type", "--delay", kTypeDelayMs, "--", QString::fromUtf8(text)});
}

bool ScreenKeys(const char* keys)
{
    return RunXdotool(QStringList{"key", "--delay", kTypeDelayMs} + QString::fromUtf8(keys).split(' '));
}

bool WaitUntilOnScreen(CWnd& window)
{
    QWidget* widget = vyn::ui::WidgetOf(&window);
    if (!widget) return false;
    QWidget* top = widget->window();
    if (!ProcessEventsUntil([top] { return top->windowHandle() && top->windowHandle()->isExposed(); }, kOnScreenMs))
        return false;
    QElapsedTimer settling;
    settling.start();
    return ProcessEventsUntil([&settling] { return settling.elapsed() >= kSettleMs; }, kOnScreenMs);
}

bool WaitUntilAbove(CWnd& upper, CWnd& lower, int timeoutMs)
{
    QWidget* up = vyn::ui::WidgetOf(&upper);
    QWidget* down = vyn::ui::WidgetOf(&lower);
    if (!up || !down) return false;
    const WId upId = up->window()->winId(), downId = down->window()->winId();
    return ProcessEventsUntil(
        [upId, downId] {
            const std::vector<WId> order = ManagedStacking();
            const auto upAt = std::find(order.begin(), order.end(), upId);
            const auto downAt = std::find(order.begin(), order.end(), downId);
            return upAt != order.end() && downAt != order.end() && upAt > downAt;
        },
        timeoutMs);
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    vyn::ui::EnsureApplication();
    // Wakes the wait for events now and then, so the condition is looked at without one.
    constexpr int kLookEveryMs = 10;
    QTimer wake;
    wake.start(kLookEveryMs);
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

}  // namespace vyn::testkit
