// The calibration worker's end: a sweep stuck in a transfer, which never looks at its stop, is
// waited for within the worker's limits and then left to end on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Calibration.h"
#include "platform/core/Trace.h"

namespace {

using gen1::CalibrationEndLimits;
using gen1::CVltAutoVerify;

TEST(Calibration, AStuckSweepIsWaitedForWithinTheLimitsAndTraced)
{
    struct Sweep {
        std::atomic<bool> started{false};
        std::atomic<bool> finished{false};
        std::promise<void> release;
    };
    auto sweep = std::make_shared<Sweep>();
    std::shared_future<void> released = sweep->release.get_future().share();
    CWnd page;
    auto worker = std::make_unique<CVltAutoVerify>(
        [sweep, released](int, float*, const std::function<void(int)>&, const std::function<bool()>&) {
            sweep->started = true;
            released.wait();  // a transfer that does not return
            sweep->finished = true;
            return false;
        },
        CalibrationEndLimits{50, 50});
    ASSERT_TRUE(worker->Request(0, &page, nullptr));
    for (int i = 0; i < 5000 && !sweep->started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(sweep->started);

    std::vector<std::string> lines;
    vyn::SetTraceSinkForTesting([&](const char* line) { lines.emplace_back(line); });
    const auto before = std::chrono::steady_clock::now();
    worker.reset();
    const auto waited = std::chrono::steady_clock::now() - before;
    vyn::SetTraceSinkForTesting({});
    EXPECT_LT(waited, std::chrono::seconds(2));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("did not stop within 50 ms"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("left to end on its own"), std::string::npos) << lines[1];

    // The thread left behind ends once its transfer returns, without the worker it belonged to.
    sweep->release.set_value();
    for (int i = 0; i < 5000 && !sweep->finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(sweep->finished);
}

}  // namespace
