#pragma once
// The application object of the toolkit and the UI thread's event loop, without toolkit types.
#include <functional>
#include <thread>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/Messages.h"

namespace vyn::ui {

// Creates the toolkit's application object on first use; the calling thread becomes the UI
// thread. Cheap when it already exists, so every window-making call starts with it.
PLATFORM_API void EnsureApplication();
PLATFORM_API bool HasApplication();
PLATFORM_API bool IsUiThread();
// The file name of the running executable (the application's name until it gives itself one).
PLATFORM_API CString ExecutableName();

// Runs the event loop until QuitEventLoop; returns its code.
PLATFORM_API int RunEventLoop();
PLATFORM_API void QuitEventLoop(int code);
// Handles what is queued now (posted messages, timers, paints) without waiting for more.
PLATFORM_API void ProcessPendingEvents();
// For long work on the UI thread that lets the interface run at each of its many small steps: does
// what ProcessPendingEvents does once a frame's time (about 16 ms) has passed since it last did,
// and nothing otherwise, so a step costs nanoseconds rather than a pass over the toolkit's events.
PLATFORM_API void ProcessPendingEventsEachFrame();
// Handles events for about `milliseconds`, returning early when `done` holds.
PLATFORM_API void ProcessEventsFor(int milliseconds, const std::function<bool()>& done = {});

// Sends from worker threads wait in a queue of their own; the UI thread serves them from its
// event loop and from every wait that calls this.
PLATFORM_API void ServePendingSends();
// Waits on the UI thread until `ready` holds or the time is up, serving sends meanwhile.
// Returns whether `ready` held. On another thread it simply polls `ready`.
PLATFORM_API bool WaitServingSends(const std::function<bool()>& ready, DWORD timeoutMs);

// Waits on the UI thread until `done` holds, for work of another thread that the code waiting needs:
// the windows keep drawing and their timers, posted work and sends are served, while the wait cursor
// shows and the user's input waits until the end, so that nothing the user does re-enters the code
// that waits.
PLATFORM_API void WaitTakingNoInput(const std::function<bool()>& done);

// Runs `work` on the UI thread and waits for it (at once when called there). A worker uses it
// for anything that makes or touches a widget; the UI thread keeps serving its windows meanwhile.
PLATFORM_API void RunOnUiThread(const std::function<void()>& work);
// The same with an answer, e.g. a modal dialog's result.
template <class Result, class Work>
Result CallOnUiThread(Work&& work)
{
    Result result{};
    RunOnUiThread([&] { result = work(); });
    return result;
}
// Queues `work` for the UI thread and returns at once (the UI thread runs it from its event loop).
PLATFORM_API void PostToUiThread(std::function<void()> work);

// Idle work (update-UI of command bars and the like) runs when the loop has nothing to do.
PLATFORM_API void AddIdleHandler(void* key, std::function<void()> handler);
PLATFORM_API void RemoveIdleHandler(void* key);
PLATFORM_API void RunIdleHandlers();

// Fills the toolkit's font database on a thread of its own: the first text otherwise reads the
// system's whole font configuration on the UI thread, while there is other start-up work to do.
// Made on the UI thread (with the application object, if need be); the UI thread's first text
// waits for the fill rather than doing it. The object's end waits for the fill too.
class PLATFORM_API CFontDatabaseFill {
public:
    CFontDatabaseFill();
    ~CFontDatabaseFill();
    CFontDatabaseFill(const CFontDatabaseFill&) = delete;
    CFontDatabaseFill& operator=(const CFontDatabaseFill&) = delete;

private:
    std::thread m_thread;
};

}  // namespace vyn::ui

// Application-wide helpers in the class library's form.
PLATFORM_API UINT RegisterWindowMessage(LPCTSTR name);
PLATFORM_API int GetSystemMetrics(int index);
PLATFORM_API COLORREF GetSysColor(int index);
PLATFORM_API SHORT GetKeyState(int virtualKey);
PLATFORM_API BOOL GetCursorPos(POINT* point);
PLATFORM_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
PLATFORM_API BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
PLATFORM_API BOOL IsWindow(HWND hwnd);

// Right-to-left layout for the whole program (a language read from right to left): menus, bars,
// dialogs laid out by the layer and text then run from the right.
constexpr DWORD LAYOUT_RTL = 0x00000001;
PLATFORM_API BOOL SetProcessDefaultLayout(DWORD layout);
PLATFORM_API BOOL GetProcessDefaultLayout(DWORD* layout);

namespace vyn::ui {
// Tests set metrics that the machine does not have (a 128-pixel cursor, a small screen);
// a value of -1 removes the override.
PLATFORM_API void SetSystemMetricOverride(int index, int value);
}  // namespace vyn::ui
