#include "platform/ui/DialogRegistration.h"

#include <mutex>
#include <set>
#include <utility>

namespace vyn::ui {

void RegisterDialogOnce(HINSTANCE module, UINT id, const std::function<DialogTemplate()>& build)
{
    static std::mutex lock;
    static std::set<std::pair<HINSTANCE, UINT>> registered;
    std::lock_guard guard(lock);
    if (!registered.insert({module, id}).second) return;
    RegisterDialog(module, id, build());
}

}  // namespace vyn::ui
