#pragma once
// Idle processing: the idle handlers (update-UI of bars and panes) run when the event loop has
// nothing left to do and is about to wait, at most every kIdleInterval so that a handler that
// repaints something does not keep the loop busy.
#include "platform/core/Export.h"

namespace vyn::ui {
constexpr int kIdleIntervalMs = 100;
// Installs the pump once for the application (harmless to call again).
PLATFORM_API void InstallIdlePump();
}  // namespace vyn::ui
