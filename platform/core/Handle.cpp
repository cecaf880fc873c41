/*
 * Keeps the process-wide map from handle numbers to shared objects, and the default blocking wait.
 * Registering stores a reference under a new number, looking up copies it out and closing removes
 * it, each under the table's one mutex. The wait doesn't touch the table: it alternates attempts
 * to take the object with futex sleeps on the object's word.
 */
#include "platform/core/Handle.h"

#include <mutex>
#include <unordered_map>

#include "platform/core/Futex.h"
#include "platform/core/LastError.h"

namespace {

// Handle values are multiples of 4 from here on, so they are never 0, -1 or a small integer
// that could be mistaken for a file descriptor.
constexpr std::uintptr_t kFirstHandleValue = 0x10000;
constexpr std::uintptr_t kHandleStep = 4;

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CKernelObject>> objects;
    std::uintptr_t next = kFirstHandleValue;
};

HandleTable& Table()
{
    // Never destroyed: threads may still close handles while static objects are torn down.
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

CKernelObject::~CKernelObject() = default;

WaitOutcome CWaitableObject::AcquireFor(DWORD milliseconds)
{
    const Deadline deadline(milliseconds);
    for (;;) {
        std::uint32_t* word = WakeWord();
        // Read before the attempt: if the object is signalled after TryAcquire fails, the word no
        // longer equals `seen` and FutexWait returns at once instead of missing the wake.
        const std::uint32_t seen = std::atomic_ref<std::uint32_t>(*word).load();
        const WaitOutcome outcome = TryAcquire();
        if (outcome != WaitOutcome::NotReady) return outcome;
        // Tested after the attempt, so a time-out of 0 still tries once.
        if (deadline.Expired()) return WaitOutcome::NotReady;
        FutexWait(word, seen, deadline.RemainingMs());
    }
}

HANDLE RegisterHandle(std::shared_ptr<CKernelObject> object)
{
    if (!object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    const std::uintptr_t value = table.next;
    table.next += kHandleStep;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<CKernelObject> ReferenceHandle(HANDLE handle)
{
    HandleTable& table = Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The copy is made under the lock, so a concurrent CloseHandle can't end the object while the
    // caller holds it.
    return found->second;
}

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<CKernelObject> released;  // destroyed outside the table lock
    HandleTable& table = Table();
    {
        std::lock_guard guard(table.lock);
        auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moved out so that a destructor which itself closes handles doesn't lock the
        // non-recursive mutex twice.
        released = std::move(found->second);
        table.objects.erase(found);
    }
    return TRUE;
}

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }
