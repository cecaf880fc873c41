#pragma once
// Dialogs whose templates a library writes in code: each is registered the first time it is
// asked for, once per process, whichever thread asks first.
#include <vector>

#include "platform/core/Export.h"
#include "platform/ui/Resources.h"

namespace vyn::ui {

// Registers dialog `id` of `module` (no extra style; width and height in pixels) unless it was
// registered this way before.
PLATFORM_API void RegisterDialogOnce(HINSTANCE module, UINT id, const CString& caption, int width, int height,
                                     std::vector<DialogControl> controls);

}  // namespace vyn::ui
