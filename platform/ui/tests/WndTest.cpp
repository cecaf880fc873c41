// Windows and messages: creation, destruction with the object living on, placement, handlers,
// timers, capture, wheel, key state, cursor and context menu, and sends from worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

#include "platform/core/Sync.h"
#include "platform/testkit/UiTestKit.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/internal/WndImpl.h"

namespace {

// Drives CWnd through small subclasses that record what their handlers were given, then compares
// the record with values worked out by hand. Mouse, wheel and key input comes from the testkit,
// the context menu from a toolkit event. Posted messages, timers and idle work wait until a test
// pumps events or advances the fake clock. Where a worker thread sends to a window, the UI thread
// first enters a wait that serves sends and joins the worker only afterwards, because a join first
// would leave both threads blocked.
constexpr UINT WM_PING = WM_USER + 7;

// The recorder most tests share. It keeps pings and left-button presses in order of arrival, the
// last client size and the timer count. The vector has no lock: it relies on handlers running on
// the UI thread, even for a worker's send.
class RecordingWnd : public CWnd {
public:
    std::vector<UINT> messages;
    // Starts at -1, so a window that never got OnSize differs from one sized to zero.
    int sizeCx = -1, sizeCy = -1;
    int timerTicks = 0;
    bool destroyed = false;
    CPoint lastDown;

    RecordingWnd()
    {
        // Returning the sum lets a sender check that both parameters and the result made the trip:
        // 2 and 3 give 5. The lambda holds this, so the window object must stay where it was
        // built.
        MapMessage(WM_PING, [this](WPARAM w, LPARAM l) {
            messages.push_back(WM_PING);
            return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
        });
    }

protected:
    void OnSize(UINT, int cx, int cy) override
    {
        sizeCx = cx;
        sizeCy = cy;
    }
    void OnTimer(UINT_PTR id) override
    {
        ++timerTicks;
        // Kills the timer from inside its own handler. A tick that still came later would push the
        // count past 3, which is what the timer tests look for.
        if (timerTicks == 3) KillTimer(id);
    }
    void OnDestroy() override { destroyed = true; }
    void OnLButtonDown(UINT, CPoint point) override
    {
        lastDown = point;
        messages.push_back(WM_LBUTTONDOWN);
    }
};

TEST(Wnd, CreateChildAndPopupPlaceAndDestroyWhileObjectLivesOn)
{
    RecordingWnd top;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "top", WS_POPUP | WS_VISIBLE, CRect(100, 50, 400, 250), nullptr, 0));
    RecordingWnd child;
    // The rectangle is left, top, right, bottom in the parent's client area, so the size is 60 -
    // 10 = 50 by 50 - 20 = 30. No events are pumped before the next checks, so OnSize must have
    // run within Create.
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
    // The frameless popup's client area starts at its corner: 100 + 10 + 5 = 115 across and 50 +
    // 20 + 5 = 75 down.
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
    // A send runs the handler before it returns, so its answer and the first recorded message are
    // there at once. The post after it only queues, and the count stays at 1 until events are
    // pumped.
    EXPECT_EQ(wnd.SendMessage(WM_PING, 2, 3), 5);
    EXPECT_TRUE(wnd.PostMessage(WM_PING, 1, 1));
    EXPECT_EQ(wnd.messages.size(), 1u);
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(wnd.messages.size(), 2u);

    // A message posted to a window destroyed before it arrives is dropped.
    wnd.PostMessage(WM_PING, 1, 1);
    // Keeps the handle by value, since DestroyWindow clears m_hWnd. The stale handle is needed to
    // check that a later post to it is refused.
    const HWND old = wnd.m_hWnd;
    wnd.DestroyWindow();
    vyn::ui::ProcessPendingEvents();
    EXPECT_EQ(wnd.messages.size(), 2u);
    EXPECT_FALSE(::PostMessage(old, WM_PING, 0, 0));

    const UINT a = RegisterWindowMessage("vyn-test-message");
    // Windows gives registered messages numbers from 0xC000 up, clear of the WM_USER range that
    // WM_PING comes from. The same name must give the same number again, and another name a
    // different one.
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
    // Joined only after the wait. The worker is blocked in its send until this thread runs the
    // handler, so joining earlier would never return.
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    ASSERT_EQ(wnd.messages.size(), 1u);
}

TEST(Wnd, UiThreadWaitingOnAnEventServesTheWorkersSend)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // Manual reset and initially unsignalled, so it stays set once the worker has signalled it.
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        ::SendMessage(wnd.m_hWnd, WM_PING, 1, 2);
        SetEvent(done);
    });
    // SetEvent comes after the send in the worker, so the event can only be signalled if this wait
    // serves the send meanwhile. A wait that merely blocked would run into the 5000 ms timeout.
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
    worker.join();
    CloseHandle(done);
    EXPECT_EQ(wnd.messages.size(), 1u);
}

TEST(Wnd, FakeClockDrivesTimersAndTicks)
{
    // Declared before the window, so it is destroyed after it and stays in place for the timer's
    // whole life.
    vyn::testkit::FakeClock clock;
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    const DWORD start = GetTickCount();
    wnd.SetTimer(9, 100);
    // With a period of 100 the ticks fall due at 100 and 200, so 250 gives two. The tick count
    // must move by the full 250, not by the last tick's time.
    clock.Advance(250);
    EXPECT_EQ(wnd.timerTicks, 2);
    EXPECT_EQ(GetTickCount() - start, 250u);
    clock.Advance(100);  // the third tick kills the timer
    // Time for ten more periods: a timer that survived its kill at 300 would show up in the count
    // here.
    clock.Advance(1000);
    EXPECT_EQ(wnd.timerTicks, 3);
    EXPECT_EQ(clock.ActiveTimers(), 0);
}

TEST(Wnd, TimersTickUntilKilled)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    wnd.SetTimer(5, 1);
    // Ends as soon as the third tick is in; the 300 ms are only a limit. The second pump then
    // gives a 1 ms timer ample time to tick again, had the kill failed.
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
    // The address of the counter serves as the key for removal. The handler refers to a local, so
    // it must be removed before the test returns.
    vyn::ui::AddIdleHandler(&runs, [&runs] { ++runs; });
    vyn::ui::ProcessEventsFor(20, [&] { return runs > 0; });
    vyn::ui::RemoveIdleHandler(&runs);
    EXPECT_GT(runs, 0);
}
}  // namespace

namespace {
// Paints exactly the client area blue, so a rendered picture shows where the frame ends and the
// client area begins.
class FilledWnd : public RecordingWnd {
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0, 0, 255));
    }
};

TEST(Wnd, PopupFramesLeaveTheClientAreaInside)
{
    struct Case {
        DWORD style, exStyle;
        // Frame width in pixels on each side, so the client area loses twice this in both
        // directions.
        int frame;
    };
    // Frames add up: a border of 1 and a client edge of 2 make 3, which leaves 191 - 6 = 185 by
    // 150 - 6 = 144 for the client area.
    const Case cases[] = {
        {WS_POPUP, 0, 0},
        {WS_POPUP | WS_BORDER, 0, 1},
        {WS_POPUP | WS_DLGFRAME, 0, 3},
        {WS_POPUP | WS_THICKFRAME, 0, 4},
        {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, 3},
        {WS_POPUP | WS_CAPTION, 0, 0},  // the desktop draws a caption's frame
    };
    for (const Case& c : cases) {
        RecordingWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(c.exStyle, nullptr, "framed", c.style | WS_VISIBLE,
                                 CRect(CPoint(40, 30), CSize(191, 150)), nullptr, 0));
        CRect window, client;
        wnd.GetWindowRect(&window);
        wnd.GetClientRect(&client);
        // The window rectangle keeps the size asked for, frame included; the frame is taken from
        // the client area, not added outside.
        EXPECT_EQ(window.Size(), CSize(191, 150)) << c.frame;
        EXPECT_EQ(client, CRect(0, 0, 191 - 2 * c.frame, 150 - 2 * c.frame)) << c.frame;
        // OnSize must report the client width, not the outer 191.
        EXPECT_EQ(wnd.sizeCx, client.Width()) << c.frame;
        CPoint origin(0, 0);
        wnd.ClientToScreen(&origin);
        // Client (0, 0) lies one frame width inside the window's corner. With a frame of 3 that is
        // screen (43, 33) for a window at (40, 30).
        EXPECT_EQ(origin, CPoint(window.left + c.frame, window.top + c.frame)) << c.frame;
        wnd.ScreenToClient(&origin);
        EXPECT_EQ(origin, CPoint(0, 0)) << c.frame;
        wnd.DestroyWindow();
    }
}

TEST(Wnd, ABorderedPopupDrawsItsFrameAndPlacesPaintMouseAndChildrenInside)
{
    FilledWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "bordered", WS_POPUP | WS_BORDER | WS_VISIBLE,
                             CRect(CPoint(40, 30), CSize(191, 150)), nullptr, 0));
    CStatic child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 10), &wnd, 77));
    CRect childRect;
    child.GetWindowRect(&childRect);
    // GetWindowRect answers in screen coordinates. Converted back, the child must sit at the
    // client origin, inside the border and not on it.
    wnd.ScreenToClient(&childRect);
    EXPECT_EQ(childRect, CRect(0, 0, 20, 10));
    // Gone before the picture is taken, since it would cover the blue expected at (1, 1).
    child.DestroyWindow();

    const vyn::testkit::Image img = vyn::testkit::Render(wnd);
    // The picture includes the frame, so its last pixel is (190, 149).
    ASSERT_EQ(img.width, 191);
    const COLORREF black = RGB(0, 0, 0), blue = RGB(0, 0, 255);
    struct Probe {
        int x, y;
        COLORREF colour;
    };
    // Black on the outermost pixels, blue one pixel further in: this pins the border to a width of
    // exactly one.
    const Probe probes[] = {{0, 0, black}, {190, 149, black}, {95, 0, black}, {0, 75, black},
                            {1, 1, blue},  {189, 148, blue},  {95, 75, blue}};
    for (const Probe& p : probes)
        EXPECT_EQ(img.At(p.x, p.y), p.colour) << p.x << "," << p.y;

    vyn::testkit::SendMouse(wnd, WM_LBUTTONDOWN, CPoint(5, 6), MK_LBUTTON);
    // The point sent is in client coordinates and must arrive unshifted by the border.
    EXPECT_EQ(wnd.lastDown, CPoint(5, 6));
    vyn::testkit::SendMouse(wnd, WM_LBUTTONUP, CPoint(5, 6));
}
}  // namespace

namespace {
// Logs presses, moves and releases in order and takes the capture on a press. It does not give the
// capture back itself, so the test decides when that happens.
class MouseLog : public CWnd {
public:
    struct Entry {
        UINT message;
        CPoint point;
        // Lets whole logs be compared at once, so a missing, extra or misordered entry fails as
        // well as a wrong point.
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

protected:
    void OnLButtonDown(UINT, CPoint point) override
    {
        entries.push_back({WM_LBUTTONDOWN, point});
        SetCapture();
    }
    void OnMouseMove(UINT, CPoint point) override { entries.push_back({WM_MOUSEMOVE, point}); }
    void OnLButtonUp(UINT, CPoint point) override { entries.push_back({WM_LBUTTONUP, point}); }
};

TEST(Wnd, AfterReleaseCaptureTheDragGoesToTheWindowUnderThePointer)
{
    MouseLog pressed, neighbour;
    ASSERT_TRUE(pressed.CreateEx(0, nullptr, "pressed", WS_POPUP | WS_VISIBLE, CRect(300, 300, 400, 400), nullptr, 0));
    ASSERT_TRUE(neighbour.CreateEx(0, nullptr, "neighbour", WS_POPUP | WS_BORDER | WS_VISIBLE,
                                   CRect(420, 300, 520, 400), nullptr, 0));
    using vyn::testkit::SendMouse;
    // The toolkit keeps sending to the pressed window, at points in its coordinates.
    SendMouse(pressed, WM_LBUTTONDOWN, CPoint(10, 10), MK_LBUTTON);
    // Screen (430, 320), which is over the neighbour; only the capture keeps the move with the
    // pressed window.
    SendMouse(pressed, WM_MOUSEMOVE, CPoint(130, 20), MK_LBUTTON);  // captured: stays with it
    CWnd::ReleaseCapture();
    // Screen (440, 325), less the neighbour's client origin (421, 301), gives it (19, 24). The
    // release one pixel further on arrives as (20, 25) in the same way.
    SendMouse(pressed, WM_MOUSEMOVE, CPoint(140, 25), MK_LBUTTON);
    SendMouse(pressed, WM_LBUTTONUP, CPoint(141, 26));
    const std::vector<MouseLog::Entry> pressedSaw = {{WM_LBUTTONDOWN, CPoint(10, 10)}, {WM_MOUSEMOVE, CPoint(130, 20)}};
    // The neighbour's client area starts inside its one-pixel border at screen (421, 301).
    const std::vector<MouseLog::Entry> neighbourSaw = {{WM_MOUSEMOVE, CPoint(19, 24)}, {WM_LBUTTONUP, CPoint(20, 25)}};
    EXPECT_EQ(pressed.entries, pressedSaw);
    EXPECT_EQ(neighbour.entries, neighbourSaw);

    // Back over the pressed window, or nowhere of ours: no one else hears of it.
    pressed.entries.clear();
    neighbour.entries.clear();
    SendMouse(pressed, WM_LBUTTONDOWN, CPoint(10, 10), MK_LBUTTON);
    CWnd::ReleaseCapture();
    // Screen (800, 800), outside both windows, so neither may log it. The release that follows is
    // at screen (320, 310), back over the pressed window, which gets it even without the capture.
    SendMouse(pressed, WM_MOUSEMOVE, CPoint(500, 500), MK_LBUTTON);
    SendMouse(pressed, WM_LBUTTONUP, CPoint(20, 10));
    const std::vector<MouseLog::Entry> pressedAlone = {{WM_LBUTTONDOWN, CPoint(10, 10)},
                                                       {WM_LBUTTONUP, CPoint(20, 10)}};
    EXPECT_EQ(pressed.entries, pressedAlone);
    EXPECT_TRUE(neighbour.entries.empty());
}
}  // namespace

namespace {
// Posts a message at the first tick and ends the loop at the second.
class IdleProbeWnd : public FilledWnd {
public:
    static constexpr UINT_PTR kPostTimer = 1, kQuitTimer = 2;
    // The gap between the two leaves time for the posted message and the idle run after it before
    // the loop ends.
    static constexpr UINT kPostAfterMs = 50, kQuitAfterMs = 200;

protected:
    void OnTimer(UINT_PTR id) override
    {
        // Kills first, so each timer fires once and the message is posted a single time.
        KillTimer(id);
        if (id == kPostTimer)
            PostMessage(WM_PING);
        else
            vyn::ui::QuitEventLoop(0);
    }
};

TEST(Wnd, IdleWorkThatRepaintsRunsOncePerBurstOfEvents)
{
    IdleProbeWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "idle", WS_POPUP | WS_VISIBLE, CRect(10, 10, 110, 110), nullptr, 0));
    int idleRuns = 0;
    vyn::ui::AddIdleHandler(&idleRuns, [&] {
        ++idleRuns;
        // Invalidate makes new work for the loop. If that repaint counted as a fresh burst, idle
        // work and painting would feed each other without end.
        wnd.Invalidate();  // the repaint that follows must not start the idle work again
    });
    wnd.SetTimer(IdleProbeWnd::kPostTimer, IdleProbeWnd::kPostAfterMs, nullptr);
    wnd.SetTimer(IdleProbeWnd::kQuitTimer, IdleProbeWnd::kQuitAfterMs, nullptr);
    vyn::ui::RunEventLoop();
    const int inTheLoop = idleRuns;
    // Nothing new is posted or timed here, so the count must stay at its value from the loop.
    vyn::ui::ProcessEventsFor(50);  // the test pump keeps the same rule
    vyn::ui::RemoveIdleHandler(&idleRuns);
    // Once at the start, once after the posted message; activation may add one.
    EXPECT_GE(inTheLoop, 2);
    EXPECT_LE(inTheLoop, 3);
    EXPECT_EQ(idleRuns, inTheLoop);
    EXPECT_EQ(wnd.messages, std::vector<UINT>{WM_PING});
}
}  // namespace

namespace {

constexpr short kWheelNotch = 120;  // one notch of a mouse wheel

// Records the input handlers that have no other test: wheel, key state, set cursor, context menu.
class InputWnd : public CWnd {
public:
    std::vector<short> wheelDeltas;
    CPoint wheelAt;
    bool shiftSeenInKeyDown = false;
    std::vector<UINT> cursorAsks;  // the mouse message of each WM_SETCURSOR
    // Outside the window used here, so a menu request that never arrived cannot pass for one that
    // did.
    CPoint menuAt{-1, -1};
    int clicks = 0;
    HCURSOR ownCursor = nullptr;

protected:
    BOOL OnMouseWheel(UINT, short delta, CPoint screenPoint) override
    {
        wheelDeltas.push_back(delta);
        // Wheel points come in screen coordinates, unlike the client points of button and move
        // messages.
        wheelAt = screenPoint;
        return TRUE;
    }
    // GetKeyState sets the high bit of its short result while the key is down, which makes it
    // negative.
    void OnKeyDown(UINT, UINT, UINT) override { shiftSeenInKeyDown = GetKeyState(VK_SHIFT) < 0; }
    BOOL OnSetCursor(CWnd*, UINT hitTest, UINT message) override
    {
        // Cursor requests outside the client area are declined and not logged, so the log holds
        // client-area requests only.
        if (hitTest != HTCLIENT) return FALSE;
        cursorAsks.push_back(message);
        ::SetCursor(ownCursor);
        return TRUE;
    }
    void OnContextMenu(CWnd*, CPoint screenPoint) override { menuAt = screenPoint; }
    void OnLButtonDown(UINT, CPoint) override { ++clicks; }
};

TEST(Wnd, WheelKeyStateCursorAndContextMenuReachTheirHandlers)
{
    InputWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "input", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 200), nullptr, 0));
    wnd.ownCursor = LoadCursor(nullptr, IDC_CROSS);
    CWnd child;  // a child without its own wheel or menu handling passes them up
    ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &wnd, 5));

    vyn::testkit::SendWheel(wnd, CPoint(120, 30), -kWheelNotch);
    vyn::testkit::SendWheel(child, CPoint(10, 10), kWheelNotch);
    CPoint expected(120, 30);
    wnd.ClientToScreen(&expected);
    // The second entry was sent to the child, so it can only be here if the child passed it up.
    EXPECT_EQ(wnd.wheelDeltas, (std::vector<short>{-kWheelNotch, kWheelNotch}));
    CPoint childPoint(10, 10);
    child.ClientToScreen(&childPoint);
    // Holds the later of the two wheel events: child point (10, 10) is screen (110, 110), and
    // passing it up must not change it.
    EXPECT_EQ(wnd.wheelAt, childPoint);

    // An event for the parent right after one its child took is a new event, not the child's again.
    vyn::testkit::SendMouse(child, WM_LBUTTONDOWN, CPoint(5, 5), MK_LBUTTON);
    vyn::testkit::SendMouse(child, WM_LBUTTONUP, CPoint(5, 5));
    vyn::testkit::SendMouse(wnd, WM_LBUTTONDOWN, CPoint(150, 60), MK_LBUTTON);
    vyn::testkit::SendMouse(wnd, WM_LBUTTONUP, CPoint(150, 60));
    // Only the parent's own click counts; the child's button press is not passed up as a wheel
    // turn is.
    EXPECT_EQ(wnd.clicks, 1);

    vyn::testkit::SendKey(wnd, 'A', true, "A", MK_SHIFT);
    EXPECT_TRUE(wnd.shiftSeenInKeyDown);
    // The same key without shift: the state must follow the event at hand and not linger from the
    // one before.
    vyn::testkit::SendKey(wnd, 'A', true, "a");
    EXPECT_FALSE(wnd.shiftSeenInKeyDown);

    vyn::testkit::SendMouse(wnd, WM_MOUSEMOVE, CPoint(150, 60));
    vyn::testkit::SendMouse(wnd, WM_LBUTTONDOWN, CPoint(150, 60), MK_LBUTTON);
    vyn::testkit::SendMouse(wnd, WM_LBUTTONUP, CPoint(150, 60));
    // The child's click asked the parent first, as a parent decides its children's cursor.
    EXPECT_EQ(wnd.cursorAsks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN}));
    EXPECT_EQ(GetCursor(), wnd.ownCursor);

    // The context-menu request comes from the system (right button or the menu key) to the child
    // under the pointer and, unhandled there, goes to its parent.
    QWidget* childWidget = vyn::ui::WidgetOf(&child);
    const QPoint local(5, 5);
    QContextMenuEvent request(QContextMenuEvent::Mouse, local, childWidget->mapToGlobal(local));
    // Delivered before the call returns, so the result can be checked without pumping events.
    QApplication::sendEvent(childWidget, &request);
    CPoint menuPoint(5, 5);
    child.ClientToScreen(&menuPoint);
    EXPECT_EQ(wnd.menuAt, menuPoint);
}

}  // namespace
