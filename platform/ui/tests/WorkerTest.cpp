// Workers and the UI thread: a worker's modal dialog shown (and answered) on the UI thread, and
// progress posted from a worker reaching a window without flooding it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/WorkerProgress.h"

using namespace vyn::ui;

namespace {

// Checks two ways a worker reaches the UI thread: a modal dialog it opens itself, and progress
// values it hands to CWorkerProgress. For the dialog, the UI thread serves the worker until it is
// done and then joins it. Progress is joined first and pumped afterwards, so posting must not wait
// for the UI thread.
constexpr DWORD kLongWaitMs = 5000;  // only reached when the code under test is broken
constexpr UINT IDD_ASK = 310, IDC_ANSWER = 1301;
constexpr UINT WM_WORK_PROGRESS = WM_USER + 26;

// Must run before the dialog is shown, which finds its layout by this id.
void RegisterAskDialog()
{
    DialogTemplate t;
    t.caption = "Calibrate";
    t.controls = {
        {IDC_ANSWER, ControlKind::Edit, ""},
        {static_cast<UINT>(IDOK), ControlKind::DefPushButton, "OK"},
        {static_cast<UINT>(IDCANCEL), ControlKind::PushButton, "Cancel"},
    };
    RegisterDialog(AfxGetInstanceHandle(), IDD_ASK, t);
}

TEST(Workers, AWorkersModalDialogRunsOnTheUiThreadAndTheWorkerGetsTheAnswer)
{
    EnsureApplication();
    RegisterAskDialog();
    vyn::testkit::ModalDriver driver;
    std::atomic<bool> handlerOnUiThread{false};
    // Set up before the worker starts, so the answer is ready when the dialog appears. The click
    // on OK must decide DoModal's result; the IDCANCEL returned here differs from it on purpose of
    // the check below.
    driver.Then([&](CWnd& w) {
        handlerOnUiThread = IsUiThread();
        vyn::testkit::SetText(w, IDC_ANSWER, "2.5");
        vyn::testkit::Click(w, IDOK);
        return IDCANCEL;
    });
    CDialog dialog(IDD_ASK);
    std::atomic<INT_PTR> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = dialog.DoModal();
        done = true;
    });
    // The worker sits in DoModal until this thread has run the dialog, so the wait has to come
    // before the join.
    EXPECT_TRUE(WaitServingSends([&] { return done.load(); }, kLongWaitMs));
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_TRUE(handlerOnUiThread.load());
    EXPECT_EQ(dialog.m_hWnd, nullptr);  // made and destroyed on the UI thread
    EXPECT_TRUE(driver.AllUsed());
}

class ProgressWnd : public CWnd {
public:
    std::vector<int> received;
    // Atomic because a delivery on the wrong thread, the very case it reports, would write it from
    // there.
    std::atomic<bool> onlyUiThread{true};
    ProgressWnd()
    {
        MapMessage(WM_WORK_PROGRESS, [this](WPARAM w, LPARAM) {
            if (!IsUiThread()) onlyUiThread = false;
            received.push_back(static_cast<int>(w));
            return LRESULT{0};
        });
    }
};

TEST(Workers, ProgressFromAWorkerArrivesInOrderWithTheLastValueAndWithoutAFlood)
{
    EnsureApplication();
    ProgressWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "progress", WS_POPUP, CRect(0, 0, 50, 20), nullptr, 0));
    constexpr int kSteps = 5000;
    {
        CWorkerProgress progress(window.m_hWnd, WM_WORK_PROGRESS);
        std::thread worker([&] {
            // Integer division keeps each value for 50 steps: 49 gives 0, 50 gives 1 and 5000
            // gives 100. The 5000 posts thus carry 101 distinct values.
            for (int i = 1; i <= kSteps; ++i)
                progress.Post(i * 100 / kSteps);
        });
        worker.join();
        // Pumped while the poster still exists, since its end drops what has not been delivered.
        // Stops early once 100 is in.
        ProcessEventsFor(200, [&] { return !window.received.empty() && window.received.back() == 100; });
    }
    ASSERT_FALSE(window.received.empty());
    EXPECT_EQ(window.received.back(), 100);
    // Equal neighbours would pass as sorted; the size limit below catches repeats in bulk.
    EXPECT_TRUE(std::is_sorted(window.received.begin(), window.received.end()));
    EXPECT_LE(window.received.size(), 101u);  // at most once per value, usually far fewer
    EXPECT_TRUE(window.onlyUiThread.load());
    window.DestroyWindow();
}

TEST(Workers, ProgressPostedAfterThePosterIsGoneNeverReachesTheWindow)
{
    EnsureApplication();
    ProgressWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "progress", WS_POPUP, CRect(0, 0, 50, 20), nullptr, 0));
    {
        CWorkerProgress progress(window.m_hWnd, WM_WORK_PROGRESS);
        // Joined at once, so the post is certainly made before the poster goes, and no events are
        // pumped in between that could deliver it.
        std::thread([&] { progress.Post(40); }).join();
    }  // gone before the UI thread ran the delivery
    ProcessPendingEvents();
    EXPECT_TRUE(window.received.empty());
    window.DestroyWindow();
}

}  // namespace
