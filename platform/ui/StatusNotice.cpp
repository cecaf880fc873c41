#include "platform/ui/StatusNotice.h"

#include <mutex>

#include "platform/core/Trace.h"
#include "platform/ui/UiApp.h"

namespace vyn::ui {

namespace {
std::mutex g_lock;
StatusNoticeReceiver g_receiver;

StatusNoticeReceiver Receiver()
{
    std::lock_guard guard(g_lock);
    return g_receiver;
}
}  // namespace

void SetStatusNoticeReceiver(StatusNoticeReceiver receiver)
{
    std::lock_guard guard(g_lock);
    g_receiver = std::move(receiver);
}

void ShowStatusNotice(const CString& text)
{
    VYN_TRACE("status", "%s", text.GetString());
    // The receiver is looked up on the UI thread, so one taken away meanwhile is not called; a
    // worker posts the notice and goes on rather than wait for the window.
    auto show = [text] {
        if (StatusNoticeReceiver receiver = Receiver()) receiver(text);
    };
    if (IsUiThread() || !HasApplication())
        show();
    else
        PostToUiThread(show);
}

}  // namespace vyn::ui
