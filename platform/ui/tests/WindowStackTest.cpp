// Two ordinary windows over one another: a click where they overlap is the upper one's, press and
// release alike, whichever was raised last and however. The toolkit's input entry gives the click:
// headless it stands in for the window system; on an X server (with or without a window manager)
// the server stacks the windows, and the click comes once it shows the raised one above. On a real
// screen (CTest's ui_on_screen, scripts/on-screen) a window manager stacks them and xdotool clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/testkit/ClickReach.h"
#include "platform/testkit/ScreenInput.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::testkit;

namespace {

class ClickLog : public CWnd {
public:
    int presses = 0;  // a second press soon after a click comes as a double click
    int releases = 0;

protected:
    void OnLButtonDown(UINT, CPoint) override { ++presses; }
    void OnLButtonDblClk(UINT, CPoint) override { ++presses; }
    void OnLButtonUp(UINT, CPoint) override { ++releases; }
};

// Created fresh for each round: the toolkit lists new windows in another order.
struct TwoWindows {
    ClickLog left, right;
    bool Create()
    {
        return left.CreateEx(0, nullptr, "left", WS_POPUP | WS_BORDER | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr,
                             0) &&
               right.CreateEx(0, nullptr, "right", WS_POPUP | WS_BORDER | WS_VISIBLE, CRect(250, 180, 550, 380),
                              nullptr, 0);
    }
    ClickLog& Other(const ClickLog& one) { return &one == &left ? right : left; }
    // The middle of where both show, on the screen.
    CPoint Overlap()
    {
        CRect a, b, both;
        left.GetWindowRect(&a);
        right.GetWindowRect(&b);
        both.IntersectRect(a, b);
        return both.CenterPoint();
    }
    void ClearLogs() { left.presses = left.releases = right.presses = right.releases = 0; }
};

struct Raise {
    const char* name;
    std::function<void(ClickLog& window, const ClickLog& other)> raise;
};

const Raise kRaises[] = {
    {"BringWindowToTop", [](ClickLog& w, const ClickLog&) { w.BringWindowToTop(); }},
    {"SetForegroundWindow", [](ClickLog& w, const ClickLog&) { w.SetForegroundWindow(); }},
    {"SetWindowPos(wndTop)",
     [](ClickLog& w, const ClickLog&) { w.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }},
};

constexpr int kRounds = 4;
constexpr int kReleaseWaitMs = 10000;  // real input arrives through the X server, on a loaded machine

bool OnAnXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Whether `window` shows above the other where they overlap, as the window system stacks them. On
// an X server that is the server's stacking, which follows a raise a moment later (at once without
// a window manager, once the window manager granted it with one); elsewhere the toolkit's input
// entry stands in for the window system and the window raised last is the upper.
bool ShowsAbove(ClickLog& window, CPoint overlap, int timeoutMs)
{
    if (!OnAnXServer()) return true;
    QWidget* own = vyn::ui::WidgetOf(&window);
    return ProcessEventsUntil([&] { return QApplication::topLevelAt(QPoint(overlap.x, overlap.y)) == own; }, timeoutMs);
}

// A click where `window` shows alone, as a user brings a window to the front; the window manager
// raises the window clicked. Whether it then shows above `other`.
bool RaiseByAClick(ClickLog& window, ClickLog& other)
{
    constexpr int kInside = 10;
    CRect own, others;
    window.GetWindowRect(&own);
    other.GetWindowRect(&others);
    CPoint alone(own.left + kInside, own.top + kInside);
    if (others.PtInRect(alone)) alone = CPoint(own.right - kInside, own.bottom - kInside);
    const int releases = window.releases;
    return ScreenClick(alone, false) &&
           ProcessEventsUntil([&window, releases] { return window.releases > releases; }, kReleaseWaitMs) &&
           WaitUntilAbove(window, other, kReleaseWaitMs);
}

}  // namespace

TEST(WindowStack, TheUpperOfTwoOverlappingWindowsGetsItsOwnRelease)
{
    for (int round = 0; round < kRounds; ++round) {
        TwoWindows windows;
        ASSERT_TRUE(windows.Create());
        // A raise asked before the window manager shows the windows is undone when it shows them (it
        // puts a new window on top): openbox did so to the first raise in most starts.
        if (OnAnXServer()) {
            ASSERT_TRUE(WaitUntilOnScreen(windows.left));
            ASSERT_TRUE(WaitUntilOnScreen(windows.right));
        }
        for (const Raise& way : kRaises) {
            for (ClickLog* upper : {&windows.left, &windows.right}) {
                SCOPED_TRACE(std::string(way.name) + " on the " + (upper == &windows.left ? "left" : "right") +
                             " window, round " + std::to_string(round));
                way.raise(*upper, windows.Other(*upper));
                ASSERT_TRUE(ShowsAbove(*upper, windows.Overlap(), kReleaseWaitMs))
                    << "the window system did not raise it";
                windows.ClearLogs();
                // The window system gives the press to the window it shows above.
                CPoint overlap = windows.Overlap();
                upper->ScreenToClient(&overlap);
                ASSERT_TRUE(ClickReaches(*upper, overlap));
                EXPECT_EQ(upper->presses, 1);
                EXPECT_EQ(upper->releases, 1);
                const ClickLog& lower = windows.Other(*upper);
                EXPECT_EQ(lower.presses + lower.releases, 0);
            }
        }
    }
}

// The same with the window system's own stacking and real pointer input: each window brought to the
// front by a click where it shows alone, as a user does (the window manager raises the window
// clicked; without one nothing does, and the test skips), then clicked where they overlap, press
// and release together or apart.
TEST(WindowStack, OnScreenTheUpperOfTwoOverlappingWindowsGetsItsOwnRelease)
{
    if (const std::string why = WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
    for (int round = 0; round < kRounds; ++round) {
        TwoWindows windows;
        ASSERT_TRUE(windows.Create());
        ASSERT_TRUE(WaitUntilOnScreen(windows.left));
        ASSERT_TRUE(WaitUntilOnScreen(windows.right));
        for (ClickLog* upper : {&windows.left, &windows.right}) {
            for (const bool apart : {false, true}) {
                SCOPED_TRACE(std::string("the ") + (upper == &windows.left ? "left" : "right") +
                             " window in front, press and release " + (apart ? "apart" : "together") + ", round " +
                             std::to_string(round));
                ClickLog& lower = windows.Other(*upper);
                ASSERT_TRUE(RaiseByAClick(*upper, lower)) << "the window manager did not raise it";
                windows.ClearLogs();
                ASSERT_TRUE(ScreenClick(windows.Overlap(), apart));
                ASSERT_TRUE(ProcessEventsUntil([&] { return upper->releases + lower.releases > 0; }, kReleaseWaitMs))
                    << "no release arrived";
                EXPECT_EQ(upper->presses, 1);
                EXPECT_EQ(upper->releases, 1);
                EXPECT_EQ(lower.presses + lower.releases, 0);
            }
        }
    }
}
