#pragma once
// Readies fresh memory ahead of its writer, on a thread of its own. On a virtual machine a page of
// fresh memory is filled in by the host the first time it is written, which costs more than what
// is written there: the items of a long decode spent a quarter of the decode waiting for it. The
// filler asks the system to populate the pages for writing (which leaves what a page holds as it
// is) a few huge pages ahead of the writer, so the writer mostly finds them ready, and the waiting
// is done on another processor. One thread serves every owner; where the system cannot populate,
// the filler does nothing.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/core/Export.h"

namespace vyn {

class PLATFORM_API PageFiller {
public:
    // The filler of the process: its thread starts with the first use and lasts as long as the
    // process (an owner may give its memory back at any time, up to the process's end).
    static PageFiller& Instance();

    // Readies [from, to) of `owner`'s memory, in place of what was asked for it before.
    void Fill(const void* owner, char* from, char* to);
    // Drops what is asked for `owner` and waits until none of its pages is being readied: before
    // its memory is moved or given back.
    void Forget(const void* owner);
    // Waits until everything asked is ready (for tests).
    void WaitIdle();

    PageFiller(const PageFiller&) = delete;
    PageFiller& operator=(const PageFiller&) = delete;

private:
    PageFiller();
    ~PageFiller() = default;
    void Run();

    struct Request {
        const void* owner;
        char* next;  // the first page not asked of the system yet
        char* to;
    };
    static constexpr std::size_t kStep = std::size_t{2} << 20;  // a huge page a request

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;  // in the order they are served, a step each in turn
    const void* m_busy = nullptr;     // the owner whose pages are being readied now
    bool m_supported = true;          // false once the system refused to populate
};

}  // namespace vyn
