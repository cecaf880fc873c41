#pragma once
// Real input for the tests that run on a screen of their own (scripts/on-screen: an X server and a
// window manager): pointer input sent to the server as a user's hand sends it (xdotool), so the
// server's grabs, the window manager and the toolkit all take part, as they do for a user.
#include <functional>
#include <string>

#include "platform/ui/CWnd.h"

namespace vyn::testkit {

// Empty when real input can be sent; otherwise why not, for the test to skip with.
std::string WhyNoScreenInput();
// Empty when a window manager manages the screen (it names its check window on the root window, as
// scripts/on-screen waits for); otherwise why not, for a test of what the manager does to skip with.
std::string WhyNoWindowManager();

// Each waits for xdotool to finish (for a bounded time) and says on standard error why it failed.
// The left button pressed at `from`, moved and released at `to` (screen points).
bool ScreenDrag(CPoint from, CPoint to);
// The pointer moved to `at`, no button down, as a hand moves to what it means to click.
bool ScreenMove(CPoint at);
// A left click at `at`: press and release together, or `apart` by a moment.
bool ScreenClick(CPoint at, bool apart);
// The characters of `text` typed on the keyboard, one key after another, to the window with focus.
bool ScreenType(const char* text);
// Keys by their X names, pressed one after another ("BackSpace BackSpace", "Return").
bool ScreenKeys(const char* keys);

// Until `window` shows on the screen where the window manager put it (for a bounded time); whether it does.
bool WaitUntilOnScreen(CWnd& window);
// Until the window manager stacks `upper`'s window above `lower`'s, as it tells on the root window
// (for at most `timeoutMs`); whether it does.
bool WaitUntilAbove(CWnd& upper, CWnd& lower, int timeoutMs);
// Handles events until `done` holds or `timeoutMs` passed; whether it holds.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs);

}  // namespace vyn::testkit
