#pragma once
// Inside the UI layer only: the tool icons as pixmaps.
#include <QPixmap>

#include "platform/ui/ToolIcons.h"

namespace vyn::ui {
// The icon at `size` pixels square (drawn on a 16-unit grid scaled to it).
QPixmap ToolIconPixmap(ToolIcon icon, int size = kToolIconSize);
}  // namespace vyn::ui
