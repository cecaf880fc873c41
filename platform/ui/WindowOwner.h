#pragma once
// The window that a window opened without a parent belongs to, and a modeless dialog shown over
// that window.
#include "platform/core/Export.h"

class CWnd;
class CDialog;

namespace vyn::ui {

// `parent` when given, else the modal window running now (the innermost), else the active window,
// else the main window; null when there is none. A modal dialog without a parent belongs to it.
PLATFORM_API CWnd* SafeOwner(CWnd* parent = nullptr);

// Shows a modeless top-level dialog and keeps its owner from input while it shows, as a window
// opened from a modal dialog must be (that dialog cannot be closed under it); the owner takes
// input again once the dialog is hidden. Without an owner it simply shows.
PLATFORM_API void ShowOverOwner(CDialog& dialog);

}  // namespace vyn::ui
