#pragma once
// Inside the UI layer only: the posted messages in the order they were posted. Each is also
// carried by a toolkit event that dispatches it unless PeekMessage took it first.
#include <atomic>
#include <memory>

#include "platform/ui/MessageQueue.h"

namespace vyn::ui {

struct PostedEntry {
    MSG msg;
    std::atomic<bool> taken{false};
};

// Adds a message to the queue (from any thread).
std::shared_ptr<PostedEntry> QueuePosted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the entry out of the queue; false when PeekMessage had taken it already.
bool TakePosted(PostedEntry& entry, MSG& msg);

}  // namespace vyn::ui
