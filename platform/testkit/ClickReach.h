#pragma once
// Whether a window takes the mouse, as the window system delivers it.
#include "platform/ui/CWnd.h"

namespace vyn::testkit {

// A click (press and release of the left button) that comes in as the window system's would, so
// the toolkit keeps it from a window a modal one holds; true when the press reached `window`.
bool ClickReaches(CWnd& window, CPoint clientPoint);

}  // namespace vyn::testkit
