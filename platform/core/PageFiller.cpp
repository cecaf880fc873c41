#include "platform/core/PageFiller.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vyn {

PageFiller& PageFiller::Instance()
{
    // Never destroyed: its thread may be waiting for work while the process ends, and owners
    // destroyed late in the process's end still ask it to forget them.
    static PageFiller* const filler = new PageFiller;
    return *filler;
}

PageFiller::PageFiller()
{
    std::thread([this] { Run(); }).detach();
}

void PageFiller::Fill(const void* owner, char* from, char* to)
{
    if (from >= to) return;
    const std::lock_guard lock(m_mutex);
    if (!m_supported) return;
    const auto asked = std::find_if(m_requests.begin(), m_requests.end(),
                                    [owner](const Request& request) { return request.owner == owner; });
    if (asked == m_requests.end())
        m_requests.push_back({owner, from, to});
    else if (asked->to == from)
        asked->to = to;  // on from what was asked before
    else
        *asked = {owner, from, to};
    m_changed.notify_all();
}

void PageFiller::Forget(const void* owner)
{
    std::unique_lock lock(m_mutex);
    std::erase_if(m_requests, [owner](const Request& request) { return request.owner == owner; });
    m_changed.wait(lock, [this, owner] { return m_busy != owner; });
}

void PageFiller::WaitIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_requests.empty() && m_busy == nullptr; });
}

void PageFiller::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_requests.empty(); });
        // A step of the first request, which then goes last: owners filling at once take turns.
        // The request stays listed meanwhile, so that Fill can extend it and Forget drop it.
        const Request& first = m_requests.front();
        const void* const owner = first.owner;
        char* const from = first.next;
        char* const end = from + std::min(kStep, static_cast<std::size_t>(first.to - from));
        m_busy = owner;
        lock.unlock();
        const bool populated = madvise(from, static_cast<std::size_t>(end - from), MADV_POPULATE_WRITE) == 0;
        const int error = errno;
        lock.lock();
        m_busy = nullptr;
        m_changed.notify_all();
        // A kernel without the populate (EINVAL) is not asked again; memory the system is short
        // of is left for the writer to fault in itself.
        if (!populated && error == EINVAL) {
            m_supported = false;
            m_requests.clear();
            continue;
        }
        const auto request =
            std::find_if(m_requests.begin(), m_requests.end(), [owner](const Request& r) { return r.owner == owner; });
        if (request == m_requests.end() || request->next != from) continue;  // forgotten, or asked anew
        Request next = *request;
        next.next = end;
        m_requests.erase(request);
        if (populated && next.next < next.to) m_requests.push_back(next);
        if (m_requests.empty()) m_changed.notify_all();
    }
}

}  // namespace vyn
