#pragma once
// Dialogs whose templates a library builds in code: the template is built and registered the
// first time the dialog is asked for, once per process, whichever thread asks first.
#include <functional>

#include "platform/core/Export.h"
#include "platform/ui/Resources.h"

namespace vyn::ui {

// Registers dialog `id` of `module` from `build` unless it was registered this way before.
PLATFORM_API void RegisterDialogOnce(HINSTANCE module, UINT id, const std::function<DialogTemplate()>& build);

}  // namespace vyn::ui
