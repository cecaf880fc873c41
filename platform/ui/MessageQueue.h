#pragma once
// The UI thread's queue of posted messages in the class library's shape: long loops on the UI
// thread take and dispatch one waiting message at a time to keep the windows alive.
#include "platform/core/Export.h"
#include "platform/ui/Messages.h"

constexpr UINT PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// The oldest posted message for `hwnd` (null: any window) within [first, last] (both 0: any);
// PM_REMOVE takes it out of the queue. With none waiting, the toolkit's own pending events
// (input, paints) are handled and the answer is FALSE.
PLATFORM_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags);
// Runs a message taken from the queue through its window.
PLATFORM_API LRESULT DispatchMessage(const MSG* msg);
// Keys are translated to characters as they arrive; nothing is left to do here.
PLATFORM_API BOOL TranslateMessage(const MSG* msg);
