/*
 * Takes the named mutex when there is one and otherwise falls back to a lock shared by the
 * CDeviceMutex objects of the process. Lock tells which of the two it took, and the same thread
 * must hand that answer to Unlock, as CDeviceLock does.
 */
#include "DeviceMutex.h"

#include <mutex>

#include "platform/core/Handle.h"
#include "platform/core/Sync.h"
#include "platform/core/Trace.h"

namespace portlib {

static std::recursive_mutex& ProcessWideLock()
{
    static std::recursive_mutex lock;
    return lock;
}

HANDLE CDeviceMutex::CreateNamed(const char* name) { return CreateMutex(nullptr, FALSE, name); }

CDeviceMutex::CDeviceMutex(const char* name, const char* traceArea, CreateFn create) : m_traceArea(traceArea)
{
    m_mutex = create(name);
    if (!m_mutex)
        VYN_TRACE(traceArea, "named mutex \"%s\" unavailable; transfers are serialised within this process only", name);
}

CDeviceMutex::~CDeviceMutex()
{
    if (m_mutex) CloseHandle(m_mutex);
}

bool CDeviceMutex::Lock()
{
    // Any result but WAIT_FAILED counts as taken, so a mutex abandoned by a process that died does
    // not block its successor.
    if (m_mutex && WaitForSingleObject(m_mutex, INFINITE) != WAIT_FAILED) return true;
    if (m_mutex) VYN_TRACE(m_traceArea, "waiting for the named mutex failed; using the process-wide lock");
    ProcessWideLock().lock();  // never transfer unlocked
    return false;
}

void CDeviceMutex::Unlock(bool named)
{
    if (named)
        ReleaseMutex(m_mutex);
    else
        ProcessWideLock().unlock();
}

}  // namespace portlib
