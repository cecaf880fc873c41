/*
 * Checks threads started by plain function and through CWinThread: when their handles become
 * signalled, which exit code they leave, how suspended starts behave and who deletes the thread
 * object. Events make the order of steps certain, so a test knows that a thread is running or held
 * back without guessing from sleeps. Threads whose objects a test wants to inspect are created
 * suspended, changed and only then resumed.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "platform/core/LastError.h"
#include "platform/core/Thread.h"

namespace {

constexpr DWORD kLongWaitMs = 10000;  // only reached when the code under test is broken

// Holds a thread at a known point: the thread sets started and then waits for release. Both events
// are manual-reset, so either may be set before the other side waits. The gate must outlive the
// thread that uses it.
struct Gate {
    HANDLE started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> seenId{0};
    ~Gate()
    {
        CloseHandle(started);
        CloseHandle(release);
    }
};

DWORD GatedRoutine(LPVOID parameter)
{
    auto* gate = static_cast<Gate*>(parameter);
    // Stored before started is set, so a test that has waited for started reads the final id.
    gate->seenId = GetCurrentThreadId();
    SetEvent(gate->started);
    WaitForSingleObject(gate->release, kLongWaitMs);
    return 42;
}

TEST(Thread, HandleIsSignalledAtTheEndAndKeepsTheExitCode)
{
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(gate.started, kLongWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(gate.seenId.load(), id);
    EXPECT_NE(id, GetCurrentThreadId());

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);  // join with a time-out

    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume)
{
    Gate gate;
    // Opened in advance, so the routine runs straight through once it is resumed.
    SetEvent(gate.release);
    HANDLE thread = CreateThread(nullptr, 0, GatedRoutine, &gate, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(gate.started, 50), WAIT_TIMEOUT);
    // The result is the suspend count before the call: 1 for the suspended thread, and 0 further
    // down once it has ended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, kLongWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
}

TEST(Thread, BadHandlesAreRefused)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(event, &code));  // an event is no thread
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
    CloseHandle(event);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
}

UINT WorkerProc(LPVOID parameter)
{
    ++*static_cast<std::atomic<int>*>(parameter);
    return 7;
}

TEST(WinThread, WorkerThreadKeptForAWait)
{
    std::atomic<int> calls{0};
    CWinThread* thread = AfxBeginThread(WorkerProc, &calls, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // Must be cleared while the thread is still suspended. Otherwise the object could delete
    // itself before the wait and the reads below use it.
    thread->m_bAutoDelete = FALSE;
    EXPECT_NE(thread->m_nThreadID, 0u);
    thread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(*thread, kLongWaitMs), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread->m_hThread, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(calls.load(), 1);
    delete thread;
}

// Gives Run and ExitInstance different results, so the exit code tells which of them supplied it,
// and reports its own destruction through an event.
class CCountingThread : public CWinThread {
public:
    static inline HANDLE s_deleted = nullptr;
    static inline BOOL s_init = TRUE;
    ~CCountingThread() override { SetEvent(s_deleted); }
    BOOL InitInstance() override { return s_init; }
    int Run() override { return 5; }
    int ExitInstance() override { return 9; }
};

TEST(WinThread, ClassThreadRunsInitInstanceThenRunOrExitInstanceAndDeletesItself)
{
    struct Case {
        BOOL init;
        DWORD expectedCode;
    };
    // With InitInstance true the code is Run's 5; with it false Run is passed over and the code is
    // ExitInstance's 9.
    for (const Case& c : {Case{TRUE, 5}, Case{FALSE, 9}}) {
        CCountingThread::s_init = c.init;
        CCountingThread::s_deleted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        CCountingThread* thread = AfxBeginThread<CCountingThread>(THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(thread, nullptr);
        thread->m_bAutoDelete = FALSE;
        thread->ResumeThread();
        ASSERT_EQ(WaitForSingleObject(thread->m_hThread, kLongWaitMs), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeThread(thread->m_hThread, &code);
        EXPECT_EQ(code, c.expectedCode);
        delete thread;

        // The default: the object deletes itself when the thread ends.
        ResetEvent(CCountingThread::s_deleted);
        ASSERT_NE(AfxBeginThread<CCountingThread>(), nullptr);
        EXPECT_EQ(WaitForSingleObject(CCountingThread::s_deleted, kLongWaitMs), WAIT_OBJECT_0);
        CloseHandle(CCountingThread::s_deleted);
    }
}

}  // namespace
