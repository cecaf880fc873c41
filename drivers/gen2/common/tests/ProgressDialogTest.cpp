// The read-out progress dialog: the work runs in a worker, the bar follows it, Cancel stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "ProgressDialog.h"
#include "SetupCommands.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/Controls.h"

namespace {

using namespace gen2;
using namespace vyn::testkit;

const ProgressDialogSetup kSetup{4001, "读取和处理采集数据", 4000, 17012, 666, 100};

// Advances the fake clock until the dialog has ended by itself. The worker's thread may get no time
// for a while on a loaded machine, so the bound is real time, not a count of steps.
INT_PTR RunUntilFinished(CWnd& window, FakeClock& clock, std::function<void(CWnd&)> during = {})
{
    auto& dialog = static_cast<CWorkProgressDlg&>(window);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!dialog.Finished() && std::chrono::steady_clock::now() < giveUp) {
        if (during) during(window);
        clock.Advance(100);
        std::this_thread::yield();
    }
    return IDABORT;
}

TEST(Gen2ProgressDialog, EndsWhenTheWorkIsDone)
{
    FakeClock clock;
    ModalDriver driver;
    std::atomic<int> progress{0};
    std::atomic<bool> release{false};
    int seen = -1;
    driver.Then([&](CWnd& window) {
        progress = 40;
        clock.Advance(100);
        clock.Advance(100);
        seen = static_cast<CProgressCtrl*>(FindControl(window, 4000))->GetPos();
        progress = 10;  // never goes back
        clock.Advance(100);
        EXPECT_EQ(static_cast<CProgressCtrl*>(FindControl(window, 4000))->GetPos(), 40);
        release = true;
        return RunUntilFinished(window, clock);
    });
    CWorkProgressDlg dialog(
        kSetup,
        [&] {
            while (!release)
                std::this_thread::yield();
            return true;
        },
        [&] { return progress.load(); }, [] {});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen, 40);
    EXPECT_TRUE(dialog.Succeeded());
}

TEST(Gen2ProgressDialog, CancelStopsTheWorkAfterItsPiece)
{
    FakeClock clock;
    ModalDriver driver;
    std::atomic<bool> stop{false};
    std::atomic<int> pieces{0};
    driver.Then([&](CWnd& window) {
        while (pieces < 3)
            std::this_thread::yield();
        Click(window, 17012);
        return RunUntilFinished(window, clock);
    });
    CWorkProgressDlg dialog(
        kSetup,
        [&] {
            while (!stop)
                ++pieces;
            return true;
        },
        [] { return 0; }, [&] { stop = true; });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.Cancelled());
}

// Closed while its work runs, not by Cancel: the work is stopped and, whatever it answers, did not
// do all it was asked.
TEST(Gen2ProgressDialog, EndedBeforeItsWorkTheWorkStopsAndHasNotSucceeded)
{
    ModalDriver driver;
    std::atomic<bool> started{false}, stop{false};
    driver.Then([&](CWnd&) {
        while (!started)
            std::this_thread::yield();
        return INT_PTR(IDOK);
    });
    CWorkProgressDlg dialog(
        kSetup,
        [&] {
            started = true;
            while (!stop)
                std::this_thread::yield();
            return true;
        },
        [] { return 0; }, [&] { stop = true; });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stop);
    EXPECT_TRUE(dialog.StoppedEarly());
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_FALSE(dialog.Succeeded());
}

TEST(Gen2ProgressDialog, AFailedReadEndsWithCancel)
{
    FakeClock clock;
    ModalDriver driver;
    driver.Then([&](CWnd& window) { return RunUntilFinished(window, clock); });
    CWorkProgressDlg dialog(
        kSetup, [] { return false; }, [] { return 0; }, [] {});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.Succeeded());
}

}  // namespace

namespace {

// The page's commands: the auto-adjust sweep runs for the pod asked, on the pod's channels, behind
// the progress dialog; apply hands over a record only when there is one; calibrate runs both passes.
TEST(SetupCommands, EachCommandDoesItsWorkAndAnswersOne)
{
    std::vector<std::pair<uint32_t, int>> sweeps;
    CAutoAdjustCommand adjust(4007, 17011, [&](uint32_t mask, int pod) {
        sweeps.emplace_back(mask, pod);
        return true;
    });
    FakeClock clock;
    ModalDriver dialogs;
    for (int i = 0; i < 2; ++i)
        dialogs.Then([&](CWnd& window) { return RunUntilFinished(window, clock); });
    EXPECT_EQ(adjust.Execute(0, 1), 1);
    EXPECT_EQ(adjust.Execute(0, 0), 1);
    EXPECT_EQ(dialogs.Shown(), 2);
    const std::vector<std::pair<uint32_t, int>> expected = {{0xFFFF0000u, 1}, {0x0000FFFFu, 0}};
    EXPECT_EQ(sweeps, expected);

    int applied = 0;
    CApplyCommand<int> apply([&](const int& record) { applied = record; });
    const int record = 7;
    EXPECT_EQ(apply.Execute(0, 0), 1);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(apply.Execute(0, reinterpret_cast<INT_PTR>(&record)), 1);
    EXPECT_EQ(applied, 7);

    std::vector<int> passes;
    CCalibrateCommand calibrate([&](int argument) {
        passes.push_back(argument);
        return false;  // the analyzers have no calibration
    });
    EXPECT_EQ(calibrate.Execute(5, 0), 1);
    EXPECT_EQ(passes, (std::vector<int>{0, 1}));
}

}  // namespace
