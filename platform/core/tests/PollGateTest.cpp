#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/PollGate.h"

namespace {

constexpr DWORD kLongWaitMs = 10000;  // only reached when the code under test is broken

// A poller as a driver's status thread runs it: one cycle of "device work" between checkpoints.
struct Poller {
    CPollGate gate;
    std::atomic<int> cycles{0};
    std::atomic<bool> insideCycle{false};
    std::thread thread{[this] {
        while (gate.Checkpoint()) {
            insideCycle = true;
            ++cycles;
            insideCycle = false;
            gate.CycleDone();
            std::this_thread::yield();
        }
    }};
    ~Poller()
    {
        gate.Stop();
        thread.join();
    }
};

TEST(PollGate, PauseParksThePollerBetweenCyclesAndResumeLetsItGoOn)
{
    Poller poller;
    ASSERT_TRUE(poller.gate.WaitForNextCycle(kLongWaitMs));

    ASSERT_TRUE(poller.gate.Pause(kLongWaitMs));
    EXPECT_TRUE(poller.gate.IsParked());
    EXPECT_FALSE(poller.insideCycle.load());  // parked only at a checkpoint, never inside a cycle
    const int parkedAt = poller.cycles.load();
    EXPECT_FALSE(poller.gate.WaitForNextCycle(30));
    EXPECT_EQ(poller.cycles.load(), parkedAt);

    poller.gate.Resume();
    EXPECT_TRUE(poller.gate.WaitForNextCycle(kLongWaitMs));
    EXPECT_GT(poller.cycles.load(), parkedAt);
    EXPECT_FALSE(poller.gate.IsPaused());
}

TEST(PollGate, StopEndsAParkedPoller)
{
    CPollGate gate;
    std::atomic<bool> ended{false};
    gate.Pause();
    std::thread poller([&] {
        while (gate.Checkpoint()) {}
        ended = true;
    });
    ASSERT_TRUE(gate.Pause(kLongWaitMs));
    gate.Stop();
    poller.join();
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(gate.WaitForNextCycle(0));  // a stopped poller never makes a waiter hang
    gate.Resume();
    gate.Restart();
    EXPECT_TRUE(gate.Checkpoint());  // the gate serves a new poller
}

TEST(PollGate, RestEndsEarlyForAPauseOrAStop)
{
    // A poller resting for an hour between cycles still parks and ends at once when asked.
    CPollGate gate;
    std::atomic<int> cycles{0};
    std::thread poller([&] {
        while (gate.Checkpoint()) {
            ++cycles;
            gate.CycleDone();
            gate.Rest(3600 * 1000);
        }
    });
    ASSERT_TRUE(gate.WaitForCycleAfter(0, kLongWaitMs));  // the first cycle, then the rest
    ASSERT_TRUE(gate.Pause(kLongWaitMs));
    EXPECT_EQ(cycles.load(), 1);
    const unsigned long long parked = gate.Cycles();
    gate.Resume();
    EXPECT_TRUE(gate.WaitForCycleAfter(parked, kLongWaitMs));  // resumed: polls again at once
    EXPECT_EQ(cycles.load(), 2);
    // A pause taken back before the resting poller noticed it still ends the rest.
    const unsigned long long resting = gate.Cycles();
    gate.Pause();
    gate.Resume();
    EXPECT_TRUE(gate.WaitForCycleAfter(resting, kLongWaitMs));
    gate.Stop();
    poller.join();
}

}  // namespace
