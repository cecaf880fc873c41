/*
 * Checks the tick counts and Sleep against a hand-driven clock, and against the system clock once
 * that is restored.
 */
#include <gtest/gtest.h>

#include "platform/core/Time.h"

namespace {

TEST(Time, FakeClockAdvancesOnSleepAndTheTickCountWraps)
{
    CFakeClock clock(0xFFFFFFF0ULL);
    CScopedClock installed(clock);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 plus 0x20 is 0x100000010, whose low 32 bits are 0x10.
    Sleep(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);  // 32 bits wrap as the old counter did
    EXPECT_EQ(GetTickCount64(), 0x100000010ULL);
    clock.Advance(5);
    EXPECT_EQ(GetTickCount(), 0x15u);
    EXPECT_EQ(clock.SleptMs(), 0x20u);
}

TEST(Time, SystemClockSleepsForReal)
{
    CFakeClock fake;
    {
        CScopedClock installed(fake);
    }
    // The scope restored the system clock.
    const ULONGLONG before = GetTickCount64();
    Sleep(30);
    const ULONGLONG elapsed = GetTickCount64() - before;
    // Allows one millisecond less than the sleep for the rounding of the two readings.
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(fake.SleptMs(), 0u);
}

}  // namespace
