#include "platform/core/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

#include "platform/core/Monotonic.h"

namespace {

using vyn::monotonic::kNsPerMs;
using vyn::monotonic::ToTimespec;
// Without futex_waitv a wait for several objects looks at them again after this long.
constexpr DWORD kFallbackSliceMs = 1;

#ifndef SYS_futex_waitv
constexpr long SYS_futex_waitv = 449;
#endif
#ifndef FUTEX2_SIZE_U32
constexpr unsigned FUTEX2_SIZE_U32 = 0x02;
#endif

// The kernel's record for one word of futex_waitv.
struct FutexWaitv {
    std::uint64_t val;
    std::uint64_t uaddr;
    std::uint32_t flags;
    std::uint32_t reserved;
};

std::atomic<bool> g_waitvMissing{false};

}  // namespace

Deadline::Deadline(DWORD milliseconds)
    : m_endless(milliseconds == INFINITE),
      m_endNs(vyn::monotonic::NowNs() + milliseconds * kNsPerMs)
{}

bool Deadline::Expired() const { return !m_endless && vyn::monotonic::NowNs() >= m_endNs; }

DWORD Deadline::RemainingMs() const
{
    if (m_endless) return INFINITE;
    const std::uint64_t now = vyn::monotonic::NowNs();
    if (now >= m_endNs) return 0;
    // Round up so that a wait never ends a fraction of a millisecond before its deadline.
    return static_cast<DWORD>((m_endNs - now + kNsPerMs - 1) / kNsPerMs);
}

void FutexWait(std::uint32_t* word, std::uint32_t expected, DWORD milliseconds)
{
    if (milliseconds == 0) return;
    timespec relative = ToTimespec(milliseconds * kNsPerMs);
    syscall(SYS_futex, word, FUTEX_WAIT, expected, milliseconds == INFINITE ? nullptr : &relative, nullptr, 0);
}

void FutexWakeAll(std::uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

void BumpAndWake(std::uint32_t* word)
{
    std::atomic_ref<std::uint32_t>(*word).fetch_add(1, std::memory_order_acq_rel);
    FutexWakeAll(word);
}

void FutexWaitAny(std::span<const FutexWatch> watches, DWORD milliseconds)
{
    if (milliseconds == 0 || watches.empty()) return;
    if (watches.size() == 1) {
        FutexWait(watches[0].word, watches[0].expected, milliseconds);
        return;
    }
    if (!g_waitvMissing.load()) {
        std::vector<FutexWaitv> waitv;
        waitv.reserve(watches.size());
        for (const FutexWatch& watch : watches) {
            waitv.push_back({watch.expected, reinterpret_cast<std::uint64_t>(watch.word), FUTEX2_SIZE_U32, 0});
        }
        // futex_waitv takes an absolute time on the given clock.
        timespec end = vyn::monotonic::AfterMs(milliseconds);
        const long result = syscall(SYS_futex_waitv, waitv.data(), static_cast<unsigned>(waitv.size()), 0,
                                    milliseconds == INFINITE ? nullptr : &end, CLOCK_MONOTONIC);
        // ENOSYS: an older kernel. EPERM: a container's system-call filter that does not know
        // the call yet. Either way it will never work, and returning at once would spin.
        if (result >= 0 || (errno != ENOSYS && errno != EPERM)) return;
        g_waitvMissing = true;
    }
    FutexWait(watches[0].word, watches[0].expected, milliseconds < kFallbackSliceMs ? milliseconds : kFallbackSliceMs);
}
