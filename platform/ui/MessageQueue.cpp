// The posted-message queue behind PeekMessage: the toolkit's event queue delivers posted messages
// in order, and this list lets a loop take exactly one of them out before their turn.
#include "platform/ui/MessageQueue.h"

#include <deque>
#include <mutex>

#include "platform/ui/UiApp.h"
#include "platform/ui/internal/PostedQueue.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
namespace {

std::mutex g_queueLock;
std::deque<std::weak_ptr<PostedEntry>> g_queue;

bool Matches(const MSG& msg, HWND hwnd, UINT first, UINT last)
{
    if (hwnd && msg.hwnd != hwnd) return false;
    return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

// Entries delivered or taken leave the front of the list.
void DropTakenFront()
{
    while (!g_queue.empty()) {
        const auto entry = g_queue.front().lock();
        if (entry && !entry->taken) return;
        g_queue.pop_front();
    }
}

}  // namespace

std::shared_ptr<PostedEntry> QueuePosted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto entry = std::make_shared<PostedEntry>();
    entry->msg.hwnd = hwnd;
    entry->msg.message = message;
    entry->msg.wParam = wParam;
    entry->msg.lParam = lParam;
    std::lock_guard guard(g_queueLock);
    g_queue.push_back(entry);
    return entry;
}

bool TakePosted(PostedEntry& entry, MSG& msg)
{
    std::lock_guard guard(g_queueLock);
    const bool first = !entry.taken.exchange(true);
    if (first) msg = entry.msg;
    DropTakenFront();
    return first;
}

}  // namespace vyn::ui

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT removeFlags)
{
    if (!msg) return FALSE;
    {
        std::lock_guard guard(vyn::ui::g_queueLock);
        for (const auto& weak : vyn::ui::g_queue) {
            const auto entry = weak.lock();
            if (!entry || entry->taken || !vyn::ui::Matches(entry->msg, hwnd, first, last)) continue;
            *msg = entry->msg;
            if (removeFlags & PM_REMOVE) entry->taken = true;
            vyn::ui::DropTakenFront();
            return TRUE;
        }
    }
    // Nothing posted: the toolkit's input and paints still get their turn.
    vyn::ui::ProcessPendingEvents();
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg) return 0;
    CWnd* wnd = CWnd::FromHandle(msg->hwnd);
    return wnd ? vyn::ui::WndImpl::Dispatch(wnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }
