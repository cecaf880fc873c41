/*
 * Runs the idle handlers from the event dispatcher's aboutToBlock signal, and puts a call that
 * comes too early off to one single-shot timer.
 */
#include "platform/ui/IdlePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include "platform/ui/UiApp.h"

namespace vyn::ui {
namespace {

void RunWhenIdle()
{
    static bool running = false;
    static bool pending = false;
    static auto last = std::chrono::steady_clock::time_point();
    const auto interval = std::chrono::milliseconds(kIdleIntervalMs);
    // A handler that spins a nested event loop comes back here through aboutToBlock; the flag
    // keeps the handlers from re-entering themselves.
    if (running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < interval) {
        // Too soon: once more when the interval is over, in case the loop stays quiet.
        if (!pending) {
            pending = true;
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(interval - (now - last)).count();
            // duration_cast rounds down, so 69.6 ms left becomes 69; the added millisecond makes
            // the timer wait 70.
            QTimer::singleShot(static_cast<int>(wait) + 1, QCoreApplication::instance(), [] {
                pending = false;
                RunWhenIdle();
            });
        }
        return;
    }
    running = true;
    last = now;
    RunIdleHandlers();
    running = false;
}

}  // namespace

void InstallIdlePump()
{
    static bool installed = false;
    EnsureApplication();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // Without a dispatcher nothing is marked as installed, so a later call can still connect.
    if (installed || !dispatcher) return;
    installed = true;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(), &RunWhenIdle);
}

}  // namespace vyn::ui
