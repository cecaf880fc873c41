#pragma once
// Internal to the platform library: futex waits and wakes on 32-bit words that may lie in
// memory shared between processes, and a time-out deadline on the monotonic clock.
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/core/Handle.h"

class Deadline {
public:
    // INFINITE never expires.
    explicit Deadline(DWORD milliseconds);
    bool Expired() const;
    // Milliseconds left (INFINITE for an endless deadline), 0 once expired.
    DWORD RemainingMs() const;

private:
    bool m_endless;
    std::uint64_t m_endNs;
};

// Sleeps while *word == expected, at most `milliseconds` (INFINITE: no limit). Returns early on
// a wake, a change of the word or a signal; callers always look at their state again.
void FutexWait(std::uint32_t* word, std::uint32_t expected, DWORD milliseconds);
// Wakes every sleeper on the word, in any process.
void FutexWakeAll(std::uint32_t* word);
// Changes the word and wakes its sleepers: the way an object announces "look at me again".
void BumpAndWake(std::uint32_t* word);

struct FutexWatch {
    std::uint32_t* word;
    std::uint32_t expected;
};
// Sleeps until any of the words differs from its expected value or is woken, at most
// `milliseconds`. Without kernel support for waiting on several words, sleeps one short slice.
void FutexWaitAny(std::span<const FutexWatch> watches, DWORD milliseconds);

inline std::uint32_t LoadWord(std::uint32_t* word)
{
    return std::atomic_ref<std::uint32_t>(*word).load(std::memory_order_acquire);
}
