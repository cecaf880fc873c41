// The acquisition thread with the real window messages: a run served by the UI thread's read-out,
// and a document or the thread itself let go while the thread is blocked in a send to the UI
// thread, which must neither deadlock nor free what the thread still uses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "acquisition/tests/ThreadHarness.h"
#include "document/tests/DocumentHarness.h"
#include "platform/ui/UiApp.h"

using namespace vyn::testing;

namespace {

// Holds the thread in its WM_READ_DATA send until the test lets it go on.
class HoldingHost : public IAcquisitionHost {
public:
    explicit HoldingHost(CWnd& frame) : m_window(frame, [](CVynTraceDoc*) { return nullptr; }) {}
    void PostStatus() override { m_window.PostStatus(); }
    void SendStatus() override { m_window.SendStatus(); }
    void PostFrequency(DWORD a, DWORD b) override { m_window.PostFrequency(a, b); }
    void SendReadData(CVynTraceDoc* document) override
    {
        holding = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_window.SendReadData(document);
    }
    void SendNewData(CVynTraceDoc* document) override { m_window.SendNewData(document); }
    void ShowMessage(const CString& text, UINT icon) override { m_window.ShowMessage(text, icon); }
    void PodMaskChanged(CVynTraceDoc*) override {}
    void TriggerCapsChanged(CVynTraceDoc*) override {}
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};

private:
    CWindowAcquisitionHost m_window;
};

class AcquisitionThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFakeDevices();
        ScriptTwoBusDevice("FakeA");
    }
    void TearDown() override { ResetFakeDevices(); }
};

// A thread that serves the frame's window, started, and the documents' harness.
struct StartedThread {
    DocumentHarness h;
    FrameWindow frame;
    CWindowAcquisitionHost host{frame, [](CVynTraceDoc*) { return nullptr; }};
    RecordedSleepClock clock;
    CAcquisitionThread thread{host, nullptr, &clock};
};

TEST_F(AcquisitionThreadTest, ARunCompletesWithTheDataReadOnTheUiThread)
{
    StartedThread run;
    DocumentHarness& h = run.h;
    FrameWindow& frame = run.frame;
    RecordedSleepClock& clock = run.clock;
    CAcquisitionThread& thread = run.thread;
    ASSERT_TRUE(thread.Start());
    auto doc = h.NewDocument();
    thread.SetCurrentDocument(doc.get());
    doc->RunState().runRequest = kRunSingle;
    EXPECT_TRUE(vyn::ui::WaitServingSends(
        [&] { return doc->RunState().runRequest == kRunNone && doc->RunState().lastRunState == kRunNone; }, 10000));
    EXPECT_EQ(frame.reads.load(), 1);
    EXPECT_TRUE(frame.readOnUiThread.load());
    EXPECT_GE(frame.statusUpdates.load(), 2);  // sent after the start and after the completion
    EXPECT_EQ(doc->SampleSource().GetEnd(), 64);
    // A start goes on at once, capture passes sleep 50 ms, and the idle passes after 200 ms.
    auto slept = [&](DWORD ms) {
        const std::vector<DWORD> sleeps = clock.Sleeps();
        return std::find(sleeps.begin(), sleeps.end(), ms) != sleeps.end();
    };
    EXPECT_TRUE(slept(0));
    EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return slept(200); }, 10000));
    thread.Stop();
}

// The user saves again and again while a repeated run writes a capture document after every
// capture: the two take turns (the driver never sees a save begin inside another), every save
// succeeds and the user's file opens.
TEST_F(AcquisitionThreadTest, TheUsersSavesTakeTurnsWithARepeatedRunsSaves)
{
    Script("FakeA").storeDelayMs = 2;
    StartedThread run;
    DocumentHarness& h = run.h;
    FrameWindow& frame = run.frame;
    CAcquisitionThread& thread = run.thread;
    ASSERT_TRUE(thread.Start());
    auto doc = h.NewDocument();
    const std::string folder = h.install.MakeFolder("runs"), path = h.PathOf("own.wvx");
    doc->m_repeatSave = doc->m_saveCaptureDocument = 1;
    doc->m_repeatFolder = folder.c_str();
    thread.SetCurrentDocument(doc.get());
    doc->RunState().runRequest = kRunRepeated;
    for (int i = 0; i < 60 || frame.reads.load() < 5; ++i) {
        ASSERT_LT(i, 5000);
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    }
    doc->RunState().runRequest = kRunNone;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return doc->RunState().lastRunState == kRunNone; }, 10000));
    thread.Stop();
    {
        std::lock_guard lock(FakeDeviceLock());
        EXPECT_EQ(Log("FakeA").savesAtOnce, 0);
    }
    EXPECT_GE(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 4);
    StubWavePane view;
    EXPECT_NE(h.Open(path, view), nullptr);
}

// A repeated run whose capture document cannot be written stops; the acquisition thread's box
// that says so carries the warning icon of a failed save.
TEST_F(AcquisitionThreadTest, ARepeatedRunThatCannotSaveStopsWithAWarningBox)
{
    StartedThread run;
    DocumentHarness& h = run.h;
    ASSERT_TRUE(run.thread.Start());
    auto doc = h.NewDocument();
    doc->m_repeatSave = doc->m_saveCaptureDocument = 1;
    doc->m_repeatFolder = (h.install.Folder() + "/no such folder").c_str();
    run.thread.SetCurrentDocument(doc.get());
    doc->RunState().runRequest = kRunRepeated;
    ASSERT_TRUE(vyn::ui::WaitServingSends(
        [&] { return doc->RunState().runRequest == kRunNone && !h.dialogs.Boxes().empty(); }, 10000));
    run.thread.Stop();
    const std::vector<vyn::testkit::FakeDialogs::Box> boxes = h.dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.Find("重复采集已停止"), -1) << boxes[0].text.GetString();
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
}

// Holds the thread in each sleep until the test has let that many sleeps go.
class HeldSleepClock : public IClock {
public:
    ULONGLONG NowMs() override { return 0; }
    void SleepMs(DWORD) override
    {
        const int index = sleeps++;
        while (index >= allowed.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<int> sleeps{0};
    std::atomic<int> allowed{0};
};

// The document's refresh and a view's activation wait only for a pass under way: before the first
// pass and in the sleeps between passes (the first, before any document is served, included) the
// thread is not in a pass, and the wait returns at once.
TEST_F(AcquisitionThreadTest, WaitsForThePassEndReturnAtOnceWhileTheThreadSleeps)
{
    DocumentHarness h;
    FrameWindow frame;
    CWindowAcquisitionHost host{frame, [](CVynTraceDoc*) { return nullptr; }};
    HeldSleepClock clock;
    CAcquisitionThread thread{host, nullptr, &clock};
    EXPECT_TRUE(thread.WaitForPassEnd(0));  // not started
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return clock.sleeps.load() == 1; }, 10000));
    EXPECT_TRUE(thread.WaitForPassEnd(0));  // the first sleep, after a pass without a document
    auto doc = h.NewDocument();
    thread.SetCurrentDocument(doc.get());
    clock.allowed = 1;
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return clock.sleeps.load() == 2; }, 10000));
    EXPECT_EQ(thread.PassCount(), 2);
    EXPECT_TRUE(thread.WaitForPassEnd(0));  // the sleep after a pass on the document
    clock.allowed = 1 << 30;
    thread.Stop();
}

// Stopping the thread cuts its sleep between passes short (200 ms while a document is idle): the
// program's end does not wait it out.
TEST_F(AcquisitionThreadTest, StoppingCutsTheSleepBetweenPassesShort)
{
    DocumentHarness h;
    FrameWindow frame;
    CWindowAcquisitionHost host{frame, [](CVynTraceDoc*) { return nullptr; }};
    CAcquisitionThread thread{host};  // sleeps for real
    auto doc = h.NewDocument();
    thread.SetCurrentDocument(doc.get());
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(vyn::ui::WaitServingSends([&] { return thread.PassCount() >= 1; }, 10000));
    const auto start = std::chrono::steady_clock::now();
    thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));  // the idle sleep is 200 ms
}

// A single run whose thread is held at its WM_READ_DATA send, then let go: the test then lets go
// of the document or the thread while the send is still to be served.
struct HeldCapture {
    HeldCapture() : host(frame), thread(host, nullptr, &clock)
    {
        EXPECT_TRUE(thread.Start());
        doc = h.NewDocument();
        thread.SetCurrentDocument(doc.get());
        doc->RunState().runRequest = kRunSingle;
        EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return host.holding.load(); }, 10000));
        host.release = true;
    }
    DocumentHarness h;
    FrameWindow frame;
    HoldingHost host;
    RecordedSleepClock clock;
    CAcquisitionThread thread;
    std::unique_ptr<CVynTraceDoc> doc;
};

TEST_F(AcquisitionThreadTest, DestroyingTheCurrentDocumentWaitsForThePassThatUsesIt)
{
    HeldCapture run;
    run.doc.reset();  // detaches: the pass still uses the document until its sends are served
    EXPECT_EQ(run.frame.reads.load(), 1);
    const std::vector<std::string> calls = Log("FakeA").calls;
    const auto read = std::find(calls.begin(), calls.end(), "ReadData");
    const auto close = std::find(calls.begin(), calls.end(), "Close");
    ASSERT_NE(read, calls.end());
    EXPECT_LT(read, close);
    EXPECT_EQ(run.thread.CurrentDocument(), nullptr);
    const int passes = run.thread.PassCount();
    EXPECT_TRUE(vyn::ui::WaitServingSends([&] { return run.thread.PassCount() > passes + 2; }, 10000));
    run.thread.Stop();
}

// The served document and one only linked hold the thread until it stops; one that went before
// is forgotten by the thread (the stop must not touch it).
TEST_F(AcquisitionThreadTest, StoppingTheThreadWaitsForItsPassWhileServingItsSendsAndUnlinksItsDocuments)
{
    HeldCapture run;
    auto linked = run.h.NewDocument();
    auto gone = run.h.NewDocument();
    run.thread.Link(*linked);
    run.thread.Link(*gone);
    gone.reset();
    EXPECT_EQ(run.doc->AcquisitionLink(), &run.thread);
    EXPECT_EQ(linked->AcquisitionLink(), &run.thread);
    run.thread.Stop();  // the thread's WM_READ_DATA is served while the UI thread waits
    EXPECT_EQ(run.frame.reads.load(), 1);
    EXPECT_EQ(run.doc->AcquisitionLink(), nullptr);
    EXPECT_EQ(linked->AcquisitionLink(), nullptr);
}

}  // namespace
