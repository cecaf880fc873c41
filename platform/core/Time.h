#pragma once
// Tick counts and sleeping through a replaceable clock, so that tests can run code that polls
// and sleeps (status loops, time-outs) without waiting. Waits on handles (Sync.h) always use
// the real monotonic clock: a fake clock never makes a wait return early or late.
#include <atomic>

#include "platform/core/Export.h"
#include "platform/core/Types.h"

// Milliseconds since an arbitrary start; wraps after 49.7 days as the 32-bit form always did.
PLATFORM_API DWORD GetTickCount();
PLATFORM_API ULONGLONG GetTickCount64();
PLATFORM_API void Sleep(DWORD milliseconds);

class PLATFORM_API IClock {
public:
    virtual ~IClock();
    virtual ULONGLONG NowMs() = 0;
    virtual void SleepMs(DWORD milliseconds) = 0;
};

// The monotonic system clock and a real sleep.
class PLATFORM_API CSystemClock final : public IClock {
public:
    ULONGLONG NowMs() override;
    void SleepMs(DWORD milliseconds) override;
};

// A clock that moves only when told to or when someone sleeps on it: Sleep(n) returns at once
// and advances the time by n. Safe to use from several threads.
class PLATFORM_API CFakeClock final : public IClock {
public:
    explicit CFakeClock(ULONGLONG startMs = 0) : m_nowMs(startMs) {}
    ULONGLONG NowMs() override { return m_nowMs.load(); }
    void SleepMs(DWORD milliseconds) override;
    void Advance(ULONGLONG milliseconds) { m_nowMs += milliseconds; }
    // Total of all sleeps so far, to check what a loop would have waited.
    ULONGLONG SleptMs() const { return m_sleptMs.load(); }

private:
    std::atomic<ULONGLONG> m_nowMs;
    std::atomic<ULONGLONG> m_sleptMs{0};
};

// Installs a clock for the whole process and returns the previous one; nullptr restores the
// system clock. The caller keeps the clock alive while it is installed.
PLATFORM_API IClock* SetClock(IClock* clock);
PLATFORM_API IClock& GetClock();

// Installs a clock for the lifetime of the object (tests).
class CScopedClock {
public:
    explicit CScopedClock(IClock& clock) : m_previous(SetClock(&clock)) {}
    ~CScopedClock() { SetClock(m_previous); }
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;

private:
    IClock* m_previous;
};
