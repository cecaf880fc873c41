#pragma once
// Threads in the class library's shapes: CreateThread with a DWORD exit code, start suspended
// and resume, thread handles that are signalled when the thread ends (wait on them with
// WaitForSingleObject), and CWinThread / AfxBeginThread.
#include "platform/core/Export.h"
#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/Types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

// Priorities are kept and reported but not applied: ordinary processes on this system may
// not raise them, and nothing depends on them.
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// nullptr on failure. With CREATE_SUSPENDED the routine starts at the first ResumeThread.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                                 LPVOID parameter, DWORD creationFlags, DWORD* threadId);
// Returns the previous suspend count (0 when it was running), or 0xFFFFFFFF for a bad handle.
// Only a thread created suspended can be suspended.
PLATFORM_API DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the routine's result.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
PLATFORM_API int GetThreadPriority(HANDLE thread);
// Unique among the threads of this process, never 0.
PLATFORM_API DWORD GetCurrentThreadId();

using AFX_THREADPROC = UINT (*)(LPVOID parameter);

// A thread object. Either a worker (constructed with a procedure, which is the thread's whole
// work) or a class that overrides InitInstance / Run / ExitInstance: the thread calls
// InitInstance, then Run when it returned TRUE, else ExitInstance. Run here only returns
// ExitInstance(); a thread that needs a message loop overrides Run.
//
// With m_bAutoDelete (the default) the object deletes itself when the thread ends. To keep
// the object (and m_hThread) for a later wait, start the thread with CREATE_SUSPENDED, set
// m_bAutoDelete = FALSE, then ResumeThread: clearing it after a running start races with a
// thread that ends at once.
class PLATFORM_API CWinThread {
public:
    CWinThread() = default;
    CWinThread(AFX_THREADPROC procedure, LPVOID parameter);
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
    DWORD ResumeThread();
    BOOL SetThreadPriority(int priority);
    int GetThreadPriority();
    operator HANDLE() const { return m_hThread; }

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    // Called when an auto-deleting thread ends.
    virtual void Delete();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

private:
    static DWORD ThreadEntry(LPVOID self);
};

// Starts a worker thread; nullptr on failure.
PLATFORM_API CWinThread* AfxBeginThread(AFX_THREADPROC procedure, LPVOID parameter,
                                        int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                                        DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

// Starts a thread of class TThread (a CWinThread with InitInstance etc.); nullptr on failure.
template <class TThread>
TThread* AfxBeginThread(int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0, DWORD createFlags = 0,
                        LPSECURITY_ATTRIBUTES security = nullptr)
{
    auto* thread = new TThread;
    if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}
