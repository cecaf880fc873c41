/*
 * Sends the free tick and sleep functions through one process-wide atomic clock pointer, which
 * starts at the system clock and can be swapped while other threads read it.
 */
#include "platform/core/Time.h"

#include <cerrno>
#include <ctime>

#include "platform/core/Monotonic.h"

namespace {

CSystemClock g_systemClock;
std::atomic<IClock*> g_clock{&g_systemClock};

}  // namespace

IClock::~IClock() = default;

ULONGLONG CSystemClock::NowMs() { return vyn::monotonic::NowNs() / vyn::monotonic::kNsPerMs; }

void CSystemClock::SleepMs(DWORD milliseconds)
{
    timespec left = vyn::monotonic::ToTimespec(milliseconds * vyn::monotonic::kNsPerMs);
    // Sleep the whole time even when a signal interrupts us.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void CFakeClock::SleepMs(DWORD milliseconds)
{
    m_nowMs += milliseconds;
    m_sleptMs += milliseconds;
}

// The exchange installs the new clock and fetches the old one in a single step; null becomes the
// system clock, so GetClock can dereference without a check.
IClock* SetClock(IClock* clock) { return g_clock.exchange(clock ? clock : &g_systemClock); }

IClock& GetClock() { return *g_clock.load(); }

ULONGLONG GetTickCount64() { return GetClock().NowMs(); }

// Keeps the low 32 bits: 4294967301 ms comes back as 5.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds) { GetClock().SleepMs(milliseconds); }
