// Real pointer input through xdotool, and waiting for the screen.
#include "platform/testkit/ScreenInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include "platform/ui/UiApp.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::testkit {

namespace {

constexpr int kXdotoolMs = 10000;        // the longest xdotool may take on a loaded machine
constexpr int kOnScreenMs = 10000;       // the longest a window may take to show
constexpr int kSettleMs = 200;           // after it shows: the window manager's frame and moves arrive
constexpr char kApartSeconds[] = "0.3";  // between press and release, as a hand clicks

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

QStringList MoveTo(CPoint at) { return {"mousemove", "--sync", QString::number(at.x), QString::number(at.y)}; }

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

bool ScreenDrag(CPoint from, CPoint to)
{
    // Through a point between, as a hand moves: the window sees a move with the button down.
    const CPoint between((from.x + to.x) / 2, (from.y + to.y) / 2);
    return RunXdotool(MoveTo(from) + QStringList{"mousedown", "1"} + MoveTo(between) + MoveTo(to) +
                      QStringList{"mouseup", "1"});
}

bool ScreenClick(CPoint at, bool apart)
{
    if (apart) return RunXdotool(MoveTo(at) + QStringList{"mousedown", "1", "sleep", kApartSeconds, "mouseup", "1"});
    return RunXdotool(MoveTo(at) + QStringList{"click", "1"});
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
