// The status poller is paused, resumed and stopped by request, and always joined.
#include <gtest/gtest.h>

#include <atomic>

#include "StatusPoller.h"

namespace {

using gen2::CStatusPoller;
using namespace std::chrono_literals;

TEST(Gen2StatusPoller, PausesResumesAndStopsByRequest)
{
    std::atomic<int> polls{0};
    {
        CStatusPoller poller([&] { ++polls; }, 1h);  // only requests make it poll again
        EXPECT_FALSE(poller.Running());
        EXPECT_TRUE(poller.StartOrResume(10s));  // waits for the first poll
        EXPECT_EQ(polls, 1);
        EXPECT_TRUE(poller.StartOrResume(10s));  // running: no new poll is waited for
        EXPECT_EQ(polls, 1);
        poller.Pause();
        EXPECT_TRUE(poller.StartOrResume(10s));  // resumed: a fresh poll before it returns
        EXPECT_EQ(polls, 2);
        poller.Stop();  // joins at once, though the period is an hour
        EXPECT_FALSE(poller.Running());
        EXPECT_TRUE(poller.StartOrResume(10s));  // started again after a stop
        EXPECT_EQ(polls, 3);
    }  // the destructor stops and joins
    EXPECT_EQ(polls, 3);
}

}  // namespace
