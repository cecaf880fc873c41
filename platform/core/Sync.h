#pragma once
// Events, mutexes, waits and critical sections in the class library's shapes.
//
// Events and mutexes are HANDLEs (Handle.h), closed with CloseHandle. With a name they are
// shared between processes (NamedObjects.h); without one they belong to this process.
// Mutexes are recursive for their owning thread; when the owner thread or process ends while
// holding one, the next waiter gets WAIT_ABANDONED and owns it.
//
// Waiting on the UI thread: a thread may install a "wait pump" (SetThreadWaitPump). While the
// thread waits in WaitForSingleObject, WaitForMultipleObjects (and the lock classes below) or
// blocks on a contended critical section, the pump is called about every
// kWaitPumpIntervalMs milliseconds, on the waiting thread, with no platform lock held. The UI
// layer uses it to handle messages that worker threads send to its windows, so that a worker
// blocked in such a send never deadlocks with a UI thread waiting for that worker. The pump
// may itself wait (nested waits pump again); it should return quickly.
#include <pthread.h>

#include <functional>

#include "platform/core/Export.h"
#include "platform/core/Handle.h"
#include "platform/core/Types.h"

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// A name (not empty) makes the object shared between processes (see NamedObjects.h); GetLastError() is
// then ERROR_ALREADY_EXISTS when it existed before, else 0. Returns nullptr on failure.
PLATFORM_API HANDLE CreateEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCSTR name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);
PLATFORM_API HANDLE CreateMutex(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0 (+ index), WAIT_ABANDONED_0 (+ index), WAIT_TIMEOUT, or WAIT_FAILED with the
// last error set (an invalid handle, no handles, more than MAXIMUM_WAIT_OBJECTS, the same
// object twice in a wait for all).
PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

constexpr DWORD kWaitPumpIntervalMs = 5;
// Installs the calling thread's wait pump and returns the previous one; an empty function
// removes it.
PLATFORM_API std::function<void()> SetThreadWaitPump(std::function<void()> pump);

// A recursive lock for the threads of one process.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

class PLATFORM_API CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;
    virtual ~CSyncObject();
    virtual BOOL Lock(DWORD timeoutMs = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
};

class PLATFORM_API CCriticalSection : public CSyncObject {
public:
    CCriticalSection();
    ~CCriticalSection() override;
    // Blocks until entered; a critical section has no time-out, so any value waits.
    BOOL Lock(DWORD timeoutMs = INFINITE) override;
    BOOL Unlock() override;
    operator CRITICAL_SECTION*() { return &m_sect; }

    CRITICAL_SECTION m_sect;
};

// Holds a CSyncObject for its scope: unlocked on destruction if still locked.
class PLATFORM_API CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD timeoutMs = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_locked; }

private:
    CSyncObject* m_object;
    BOOL m_locked = FALSE;
};
