// Windows and messages: creation, destruction with the object living on, placement, handlers,
// timers, capture, and sends from worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Sync.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

namespace {

constexpr UINT WM_PING = WM_USER + 7;

class RecordingWnd : public CWnd {
public:
    std::vector<UINT> messages;
    int sizeCx = -1, sizeCy = -1;
    int timerTicks = 0;
    bool destroyed = false;
    CPoint lastDown;

    RecordingWnd()
    {
        MapMessage(WM_PING, [this](WPARAM w, LPARAM l) {
            messages.push_back(WM_PING);
            return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
        });
    }

protected:
    void OnSize(UINT, int cx, int cy) override { sizeCx = cx; sizeCy = cy; }
    void OnTimer(UINT_PTR id) override
    {
        ++timerTicks;
        if (timerTicks == 3) KillTimer(id);
    }
    void OnDestroy() override { destroyed = true; }
    void OnLButtonDown(UINT, CPoint point) override { lastDown = point; messages.push_back(WM_LBUTTONDOWN); }
};

TEST(Wnd, CreateChildAndPopupPlaceAndDestroyWhileObjectLivesOn)
{
    RecordingWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, CRect(100, 50, 400, 250), nullptr, 0));
    RecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(10, 20, 60, 50), &top, 1234));
    EXPECT_EQ(child.sizeCx, 50);
    EXPECT_EQ(child.sizeCy, 30);
    EXPECT_EQ(top.GetDlgItem(1234), &child);
    EXPECT_EQ(child.GetParent(), &top);

    CRect client;
    child.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 50, 30));
    CPoint p(5, 5);
    child.ClientToScreen(&p);
    EXPECT_EQ(p, CPoint(115, 75));
    child.ScreenToClient(&p);
    EXPECT_EQ(p, CPoint(5, 5));

    child.SetWindowText("hello");
    CString text;
    child.GetWindowText(text);
    EXPECT_EQ(text, "hello");
    child.EnableWindow(FALSE);
    EXPECT_FALSE(child.IsWindowEnabled());
    child.ShowWindow(SW_HIDE);
    EXPECT_FALSE(child.IsWindowVisible());

    // Destroying the parent destroys the child's window; both objects live on.
    ASSERT_TRUE(top.DestroyWindow());
    EXPECT_EQ(top.m_hWnd, nullptr);
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_TRUE(child.destroyed);
    EXPECT_TRUE(top.destroyed);
    EXPECT_FALSE(child.IsWindow());
}

TEST(Wnd, SendPostAndRegisteredMessages)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(wnd.SendMessage(WM_PING, 2, 3), 5);
    EXPECT_TRUE(wnd.PostMessage(WM_PING, 1, 1));
    EXPECT_EQ(wnd.messages.size(), 1u);
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(wnd.messages.size(), 2u);

    // A message posted to a window destroyed before it arrives is dropped.
    wnd.PostMessage(WM_PING, 1, 1);
    const HWND old = wnd.m_hWnd;
    wnd.DestroyWindow();
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(wnd.messages.size(), 2u);
    EXPECT_FALSE(::PostMessage(old, WM_PING, 0, 0));

    const UINT a = RegisterWindowMessage("vyn-test-message");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("vyn-test-message"), a);
    EXPECT_NE(RegisterWindowMessage("vyn-other-message"), a);
}

TEST(Wnd, WorkerSendIsServedWhileTheUiThreadWaits)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        answer = ::SendMessage(wnd.m_hWnd, WM_PING, 40, 2);  // blocks until the UI thread ran it
        finished = true;
    });
    // The UI thread waits for the worker; the wait serves the worker's send.
    EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return finished.load(); }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    ASSERT_EQ(wnd.messages.size(), 1u);
}

TEST(Wnd, UiThreadWaitingOnAnEventServesTheWorkersSend)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        ::SendMessage(wnd.m_hWnd, WM_PING, 1, 2);
        SetEvent(done);
    });
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    worker.join();
    CloseHandle(done);
    EXPECT_EQ(wnd.messages.size(), 1u);
}

TEST(Wnd, FakeClockDrivesTimersAndTicks)
{
    vyn::testkit::FakeClock clock;
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    const DWORD start = GetTickCount();
    wnd.SetTimer(9, 100);
    clock.Advance(250);
    EXPECT_EQ(wnd.timerTicks, 2);
    EXPECT_EQ(GetTickCount() - start, 250u);
    clock.Advance(100);  // the third tick kills the timer
    clock.Advance(1000);
    EXPECT_EQ(wnd.timerTicks, 3);
    EXPECT_EQ(clock.ActiveTimers(), 0);
}

TEST(Wnd, TimersTickUntilKilled)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    wnd.SetTimer(5, 1);
    vyn::ui::ProcessEventsFor(300, [&] { return wnd.timerTicks >= 3; });
    vyn::ui::ProcessEventsFor(30);
    EXPECT_EQ(wnd.timerTicks, 3);
}

}  // namespace

namespace {
TEST(Wnd, IdleWorkRunsWhenTheLoopWaits)
{
    vyn::ui::EnsureApplication();
    int runs = 0;
    vyn::ui::AddIdleHandler(&runs, [&runs] { ++runs; });
    vyn::ui::ProcessEventsFor(20, [&] { return runs > 0; });
    vyn::ui::RemoveIdleHandler(&runs);
    EXPECT_GT(runs, 0);
}
}  // namespace
