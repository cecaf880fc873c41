#pragma once
// HANDLE values for kernel-style objects (threads, events, mutexes, mappings, and objects of
// other platform parts such as device pipes). A HANDLE is an opaque number looked up in one
// process-wide table, never a pointer or a file descriptor: a stale or foreign value is
// refused with ERROR_INVALID_HANDLE instead of being dereferenced, and values are not reused.
// Each handle holds one reference to its object; an object lives while any handle or any
// operation in progress (a wait, a mapped view) still uses it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/core/Export.h"
#include "platform/core/Types.h"

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

using SIZE_T = std::size_t;

// Wait time-outs and results.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_ABANDONED = WAIT_ABANDONED_0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

class PLATFORM_API CKernelObject {
public:
    CKernelObject() = default;
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;
    virtual ~CKernelObject();
};

// What one attempt to take a waitable object gave.
enum class WaitOutcome { Acquired, Abandoned, NotReady, Failed };

// An object that WaitForSingleObject / WaitForMultipleObjects can wait on.
class PLATFORM_API CWaitableObject : public CKernelObject {
public:
    // Takes the object if it is signalled now (consumes an auto-reset event, owns a mutex).
    virtual WaitOutcome TryAcquire() = 0;
    // Blocks up to `milliseconds` for the object. The default sleeps on WakeWord().
    virtual WaitOutcome AcquireFor(DWORD milliseconds);
    // Gives back what TryAcquire took, when a wait for all objects fails on another one.
    virtual void Unacquire() {}
    // A 32-bit word that changes, with a futex wake, whenever the object may have become
    // signalled. Waits for several objects sleep on all of their words at once.
    virtual std::uint32_t* WakeWord() = 0;
    // True when the object can become signalled without its word changing (a mutex whose
    // owner dies): waits on it then also look again now and then.
    virtual bool NeedsPolling() const { return false; }
};

// Enters an object into the handle table; returns nullptr (ERROR_NOT_ENOUGH_MEMORY) only when
// the table cannot grow.
PLATFORM_API HANDLE RegisterHandle(std::shared_ptr<CKernelObject> object);
// The object behind a handle, or nullptr with ERROR_INVALID_HANDLE.
PLATFORM_API std::shared_ptr<CKernelObject> ReferenceHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE handle);

PLATFORM_API BOOL CloseHandle(HANDLE handle);

PLATFORM_API void SetInvalidHandleError();

template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE handle)
{
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(ReferenceHandle(handle));
    if (!object) SetInvalidHandleError();
    return object;
}
