/*
 * Builds a dialog template from its arguments and registers it, keeping a process-wide set of
 * module and id pairs so that a repeat is dropped.
 */
#include "platform/ui/DialogRegistration.h"

#include <mutex>
#include <set>
#include <utility>

namespace vyn::ui {

void RegisterDialogOnce(HINSTANCE module, UINT id, const CString& caption, int width, int height,
                        std::vector<DialogControl> controls)
{
    static std::mutex lock;
    static std::set<std::pair<HINSTANCE, UINT>> registered;
    // Held until RegisterDialog returns, so a second thread asking for the same dialog waits for
    // it.
    std::lock_guard guard(lock);
    if (!registered.insert({module, id}).second) return;
    DialogTemplate dialog;
    dialog.caption = caption;
    dialog.width = width;
    dialog.height = height;
    dialog.controls = std::move(controls);
    RegisterDialog(module, id, std::move(dialog));
}

}  // namespace vyn::ui
