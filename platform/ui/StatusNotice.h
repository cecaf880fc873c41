#pragma once
// A one-line notice for the user from code that has no window of its own (a plug-in whose export
// waits for the user, say). The program shows it where it keeps such lines (the main frame's
// status bar); without a receiver the notice goes to the trace. Callable from any thread: the
// receiver always runs on the UI thread.
#include <functional>

#include "platform/core/CString.h"
#include "platform/core/Export.h"

namespace vyn::ui {

using StatusNoticeReceiver = std::function<void(const CString& text)>;

// Installs the receiver (an empty one takes it away).
PLATFORM_API void SetStatusNoticeReceiver(StatusNoticeReceiver receiver);
PLATFORM_API void ShowStatusNotice(const CString& text);

}  // namespace vyn::ui
