#pragma once
// Checking a trigger where the analyzer's outside compiler does it, which can take up to the
// compiler's time-out: the check runs on a thread of its own while the window that asked keeps
// drawing and takes no input, and once it has run a moment a small box over that window says that
// the compiler checks the trigger.
#include <functional>

#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CWnd;

inline constexpr UINT IDD_TRIGGER_CHECKING = 209;
inline constexpr UINT IDC_TRIGGER_CHECKING_TEXT = 1071;
inline constexpr UINT IDC_TRIGGER_CHECKING_BAR = 1072;
// A check that ends sooner shows no box, only the wait cursor.
inline constexpr DWORD kTriggerCheckBoxAfterMs = 300;

// Runs `check` and returns its answer (why the trigger is refused, or empty); `owner` is the
// window the box shows over.
CString CheckTriggerShowingWait(CWnd* owner, const std::function<CString()>& check);

// The box while it shows (on the UI thread), else null.
CWnd* ShownTriggerCheckBox();

void RegisterTriggerCheckDialog();
