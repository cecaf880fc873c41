/*
 * Drives the run and stop commands on a fake clock, so the wait before a stop is measured without
 * real sleeping. Run puts its request into the shared run state and marks the start; Stop sleeps
 * for what is left of 200 ms and then clears the request. The last test covers the command states,
 * which are computed from two integers alone.
 */
#include <gtest/gtest.h>

#include "commands/RunCommands.h"

TEST(RunCommands, StopTakesEffectNoSoonerThan200MsAfterTheStart)
{
    const struct {
        ULONGLONG stopAfterMs;
        ULONGLONG expectedSleepMs;
    } cases[] = {{0, 200}, {50, 150}, {199, 1}, {200, 0}, {300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAfterMs);
        // The clock starts 256 ms below 2^32, so the 300 ms case stops 44 ms past the wrap.
        CFakeClock clock(0xFFFFFF00ULL);  // also across the 32-bit tick wrap
        CDocumentRunState state;
        CRunCommands commands(state, clock);
        commands.Run(kRunSingle);
        EXPECT_EQ(state.runRequest.load(), kRunSingle);
        clock.Advance(c.stopAfterMs);
        commands.Stop();
        EXPECT_EQ(clock.SleptMs(), c.expectedSleepMs);
        EXPECT_EQ(state.runRequest.load(), kRunNone);
    }
}

TEST(RunCommands, ARunAlreadyRequestedIsNotChangedNorRestarted)
{
    CFakeClock clock(1000);
    CDocumentRunState state;
    CRunCommands commands(state, clock);
    commands.Run(kRunRepeated);
    clock.Advance(150);
    // A restart here would make the stop sleep the full 200 ms; counted from the first Run, 200 -
    // 150 leaves 50.
    commands.Run(kRunSingle);  // changes nothing, and the start stays where it was
    EXPECT_EQ(state.runRequest.load(), kRunRepeated);
    commands.Stop();
    EXPECT_EQ(clock.SleptMs(), 50u);
}

TEST(RunCommands, CommandStates)
{
    // The idle-only state follows the run request alone, while run and stop also depend on the
    // device: with a single run requested, stop is enabled in device state 2 but not in 1.
    const struct {
        int deviceState, runRequest;
        CommandState run, stop, idleOnly;
    } cases[] = {
        {2, kRunNone, {true, kUnchecked}, {false, kChecked}, {true, kUnchecked}},
        {2, kRunSingle, {false, kChecked}, {true, kUnchecked}, {false, kUnchecked}},
        {2, kRunRepeated, {false, kIndeterminate}, {true, kUnchecked}, {false, kUnchecked}},
        {0, kRunNone, {false, kUnchecked}, {false, kChecked}, {true, kUnchecked}},
        {1, kRunSingle, {false, kChecked}, {false, kUnchecked}, {false, kUnchecked}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceState << "/" << c.runRequest);
        EXPECT_EQ(RunCommandState(c.deviceState, c.runRequest), c.run);
        EXPECT_EQ(StopCommandState(c.deviceState, c.runRequest), c.stop);
        EXPECT_EQ(IdleOnlyCommandState(c.runRequest), c.idleOnly);
    }
}
