#include "platform/core/Time.h"

#include <cerrno>
#include <ctime>

namespace {

CSystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

constexpr ULONGLONG kMsPerSecond = 1000;
constexpr long kNsPerMs = 1000000;

}  // namespace

IClock::~IClock() = default;

ULONGLONG CSystemClock::NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * kMsPerSecond + static_cast<ULONGLONG>(now.tv_nsec / kNsPerMs);
}

void CSystemClock::SleepMs(DWORD milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / kMsPerSecond),
                  static_cast<long>(milliseconds % kMsPerSecond) * kNsPerMs};
    // Sleep the whole time even when a signal interrupts us.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void CFakeClock::SleepMs(DWORD milliseconds)
{
    m_nowMs += milliseconds;
    m_sleptMs += milliseconds;
}

IClock* SetClock(IClock* clock) { return g_clock.exchange(clock ? clock : &g_systemClock); }

IClock& GetClock() { return *g_clock.load(); }

ULONGLONG GetTickCount64() { return GetClock().NowMs(); }

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) { GetClock().SleepMs(milliseconds); }
