/*
 * Runs threads behind handles that can be waited on, and builds the CWinThread class on top of
 * them. CreateThread registers a CThreadObject, then starts a detached pthread that shares
 * ownership of it. That thread adopts the object's id, waits at a gate until its suspend count is
 * 0, calls the routine, stores the exit code and finally marks the object signalled, which ends
 * waits on the handle. CWinThread goes through the same handle functions, with ThreadEntry as its
 * routine choosing between a plain procedure and the InitInstance, Run and ExitInstance calls.
 */
#include "platform/core/Thread.h"

#include <pthread.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "platform/core/Futex.h"
#include "platform/core/LastError.h"
#include "platform/core/SyncObjects.h"

namespace {

constexpr DWORD kBadSuspendCount = 0xFFFFFFFF;

// Starts at 1 because 0 in t_threadId means that the thread has no id yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() { return g_nextThreadId.fetch_add(1); }

class CThreadObject final : public CWaitableObject {
public:
    CThreadObject(LPTHREAD_START_ROUTINE routine, LPVOID parameter, bool suspended)
        : m_routine(routine),
          m_parameter(parameter),
          m_id(NewThreadId()),
          m_suspendCount(suspended ? 1 : 0)
    {
        CEventObject::Initialize(&m_done, true, false);
    }

    DWORD Id() const { return m_id; }
    DWORD ExitCode() const { return m_exitCode.load(); }
    int Priority() const { return m_priority.load(); }
    void SetPriority(int priority) { m_priority = priority; }

    // Returns the count from before the call: 1 means this call opened the gate, 0 that the thread
    // was not suspended. The count never drops below 0.
    DWORD Resume()
    {
        std::lock_guard guard(m_gateLock);
        const DWORD previous = m_suspendCount;
        if (m_suspendCount > 0 && --m_suspendCount == 0) m_gate.notify_all();
        return previous;
    }

    void Run()
    {
        t_threadId = m_id;
        {
            std::unique_lock guard(m_gateLock);
            // The condition is tested under the lock, so a resume that came before the thread got
            // here is not missed and a spurious wake-up does not let it through.
            m_gate.wait(guard, [this] { return m_suspendCount == 0; });
        }
        // Stored before the release store below, so a waiter that sees the object signalled also
        // reads the final exit code, not STILL_ACTIVE.
        m_exitCode = m_routine(m_parameter);
        std::atomic_ref<std::uint32_t>(m_done.signalled).store(1, std::memory_order_release);
        BumpAndWake(&m_done.wakeSeq);
    }

    // Leaves the flag set, so every wait after the thread's end succeeds, however many there are.
    WaitOutcome TryAcquire() override
    {
        return std::atomic_ref<std::uint32_t>(m_done.signalled).load(std::memory_order_acquire) ? WaitOutcome::Acquired
                                                                                                : WaitOutcome::NotReady;
    }
    std::uint32_t* WakeWord() override { return &m_done.wakeSeq; }

private:
    LPTHREAD_START_ROUTINE m_routine;
    LPVOID m_parameter;
    DWORD m_id;
    std::atomic<DWORD> m_exitCode{STILL_ACTIVE};
    std::atomic<int> m_priority{THREAD_PRIORITY_NORMAL};
    EventState m_done{};  // manual-reset, set when the routine has returned
    std::mutex m_gateLock;
    std::condition_variable m_gate;
    // Guarded by m_gateLock once the thread can be reached through its handle.
    DWORD m_suspendCount;
};

void* ThreadMain(void* argument)
{
    // The thread owns one reference to its object for as long as it runs.
    std::shared_ptr<CThreadObject> self(std::move(*static_cast<std::shared_ptr<CThreadObject>*>(argument)));
    delete static_cast<std::shared_ptr<CThreadObject>*>(argument);
    self->Run();
    return nullptr;
}

// Detached because nobody joins the thread: its end is seen through m_done instead.
bool StartDetached(std::shared_ptr<CThreadObject> thread, SIZE_T stackSize)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const SIZE_T minimumStack = PTHREAD_STACK_MIN;
    // pthread_attr_setstacksize rejects sizes below the minimum, so small requests are raised:
    // with a minimum of 16384, 4096 becomes 16384. A size of 0 keeps the default.
    if (stackSize > 0) pthread_attr_setstacksize(&attributes, stackSize < minimumStack ? minimumStack : stackSize);
    // On the heap because the new thread may read it after this function has returned; ThreadMain
    // deletes it.
    auto* argument = new std::shared_ptr<CThreadObject>(std::move(thread));
    pthread_t id;
    const int result = pthread_create(&id, &attributes, ThreadMain, argument);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete argument;
        SetLastError(ErrorFromErrno(result));
        return false;
    }
    return true;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId)
{
    if (!routine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<CThreadObject>(routine, parameter, (creationFlags & CREATE_SUSPENDED) != 0);
    // Registered before it runs, so that even a thread that ends at once has a valid handle.
    HANDLE handle = RegisterHandle(thread);
    if (!handle) return nullptr;
    if (!StartDetached(thread, stackSize)) {
        // Kept across CloseHandle so that the caller sees why the start failed.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return nullptr;
    }
    if (threadId) *threadId = thread->Id();
    return handle;
}

DWORD ResumeThread(HANDLE thread)
{
    auto object = ReferenceHandleAs<CThreadObject>(thread);
    return object ? object->Resume() : kBadSuspendCount;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    auto object = ReferenceHandleAs<CThreadObject>(thread);
    if (!object || !exitCode) return FALSE;
    *exitCode = object->ExitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    auto object = ReferenceHandleAs<CThreadObject>(thread);
    if (!object) return FALSE;
    object->SetPriority(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread)
{
    auto object = ReferenceHandleAs<CThreadObject>(thread);
    return object ? object->Priority() : INT_MAX;
}

DWORD GetCurrentThreadId()
{
    // Gives an id on first use to a thread that CreateThread did not start, such as the main
    // thread.
    if (t_threadId == 0) t_threadId = NewThreadId();
    return t_threadId;
}

// ---- CWinThread -----------------------------------------------------------------------------

CWinThread::CWinThread(AFX_THREADPROC procedure, LPVOID parameter)
    : m_pfnThreadProc(procedure),
      m_pThreadParams(parameter)
{}

CWinThread::~CWinThread()
{
    // May run on the thread itself through Delete; the reference held in ThreadMain keeps the
    // thread object alive until its Run returns.
    if (m_hThread) ::CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT stackSize, LPSECURITY_ATTRIBUTES security)
{
    // Always made suspended, so that m_hThread and m_nThreadID are set before the thread runs.
    m_hThread = ::CreateThread(security, stackSize, ThreadEntry, this, CREATE_SUSPENDED, &m_nThreadID);
    if (!m_hThread) return FALSE;
    if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

// FALSE makes ThreadEntry skip Run and go straight to ExitInstance.
BOOL CWinThread::InitInstance() { return FALSE; }

// ThreadEntry does not call ExitInstance after Run, so an override that wants it must call it too.
int CWinThread::Run() { return ExitInstance(); }

int CWinThread::ExitInstance() { return 0; }

void CWinThread::Delete() { delete this; }

DWORD CWinThread::ThreadEntry(LPVOID self)
{
    auto* thread = static_cast<CWinThread*>(self);
    DWORD exitCode = 0;
    if (thread->m_pfnThreadProc) {
        exitCode = thread->m_pfnThreadProc(thread->m_pThreadParams);
    } else if (!thread->InitInstance()) {
        exitCode = static_cast<DWORD>(thread->ExitInstance());
    } else {
        exitCode = static_cast<DWORD>(thread->Run());
    }
    // The object may be gone after this, so the exit code is held in a local.
    if (thread->m_bAutoDelete) thread->Delete();
    return exitCode;
}

CWinThread* AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter, int priority, UINT stackSize, DWORD createFlags,
                           LPSECURITY_ATTRIBUTES security)
{
    auto* thread = new CWinThread(procedure, parameter);
    // Held suspended even when the caller wants it running: otherwise it could finish and delete
    // the object before the priority is set below.
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    // If the thread was resumed with m_bAutoDelete set, the object may already be deleted here. A
    // caller that needs it longer passes CREATE_SUSPENDED and settles that flag before resuming.
    return thread;
}
