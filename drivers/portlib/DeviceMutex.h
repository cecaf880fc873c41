#pragma once
// The lock a driver holds around its analyzer's transfers: a named mutex, shared by every process
// of the user that drives the same analyzer. When the system cannot make it, a process-wide lock
// takes its place (and the trace says so), so transfers of two threads never interleave.
#include "platform/core/Types.h"

namespace portlib {

class CDeviceMutex {
public:
    // `create` makes the named mutex (nullptr when it cannot); tests hand in one that fails.
    using CreateFn = HANDLE (*)(const char* name);
    CDeviceMutex(const char* name, const char* traceArea, CreateFn create = CreateNamed);
    static HANDLE CreateNamed(const char* name);
    ~CDeviceMutex();
    CDeviceMutex(const CDeviceMutex&) = delete;
    CDeviceMutex& operator=(const CDeviceMutex&) = delete;
    // True when the named mutex was taken, false when the process-wide lock was.
    bool Lock();
    void Unlock(bool named);
    bool Named() const { return m_mutex != nullptr; }

private:
    HANDLE m_mutex = nullptr;
    const char* m_traceArea;
};

class CDeviceLock {
public:
    explicit CDeviceLock(CDeviceMutex& mutex) : m_mutex(mutex), m_named(mutex.Lock()) {}
    ~CDeviceLock() { m_mutex.Unlock(m_named); }
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

private:
    CDeviceMutex& m_mutex;
    bool m_named;
};

}  // namespace portlib
