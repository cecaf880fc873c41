#include "platform/core/Sync.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/core/Futex.h"
#include "platform/core/LastError.h"
#include "platform/core/Monotonic.h"
#include "platform/core/NamedObjects.h"
#include "platform/core/SyncObjects.h"

namespace {

// A wait that includes a mutex looks again this often: a holder that dies does not wake us.
constexpr DWORD kMutexPollMs = 50;
// Thread-sanitizer builds only: how often a pumping thread tries a busy critical section again.
[[maybe_unused]] constexpr DWORD kSectionRetryMs = 1;
using vyn::monotonic::kNsPerMs;

thread_local std::function<void()> t_waitPump;

// A wait for all objects takes them one by one and gives them back when one is missing. For
// the other threads of this process that is one step: while it runs, nobody takes or resets
// an object that it may have taken for a moment (a zero time-out would then see a signalled
// event as not signalled, and a reset would be undone by the give-back).
std::shared_mutex g_takeAllLock;
thread_local bool t_takingAll = false;

// Held by a single take or reset, unless the calling thread is the one taking all.
class CSingleStep {
public:
    CSingleStep()
    {
        if (!t_takingAll) m_lock = std::shared_lock(g_takeAllLock);
    }

private:
    std::shared_lock<std::shared_mutex> m_lock;
};

// Whether the calling thread owns the mutex. A release by another thread is refused here rather
// than handed to pthread_mutex_unlock, which the thread tools count as unlocking another
// thread's lock.
bool OwnedByCaller(MutexState& state)
{
    return std::atomic_ref<std::int32_t>(state.ownerTid).load(std::memory_order_relaxed) == gettid();
}

bool PumpInstalled() { return static_cast<bool>(t_waitPump); }

void RunPump()
{
    // A copy, so that a pump that replaces itself is not destroyed while it runs.
    std::function<void()> pump = t_waitPump;
    if (pump) pump();
}

DWORD Shorter(DWORD a, DWORD b) { return a < b ? a : b; }

DWORD ResultFor(WaitOutcome outcome, DWORD index)
{
    switch (outcome) {
    case WaitOutcome::Acquired: return WAIT_OBJECT_0 + index;
    case WaitOutcome::Abandoned: return WAIT_ABANDONED_0 + index;
    case WaitOutcome::NotReady: return WAIT_TIMEOUT;
    case WaitOutcome::Failed: break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

// Mutexes whose memory must outlive their last handle because a thread of this process still
// holds them (see CMutexObject): kept reachable here until the process ends.
std::mutex g_keptMutexesLock;
std::vector<std::shared_ptr<void>>* g_keptMutexes = new std::vector<std::shared_ptr<void>>;

}  // namespace

// ---- events ---------------------------------------------------------------------------------

CEventObject::CEventObject(EventState* state, std::shared_ptr<void> storage)
    : m_state(state),
      m_storage(std::move(storage))
{}

void CEventObject::Initialize(EventState* state, bool manualReset, bool initialState)
{
    state->signalled = initialState ? 1 : 0;
    state->wakeSeq = 0;
    state->manualReset = manualReset ? 1 : 0;
    state->reserved = 0;
}

std::shared_ptr<CEventObject> CEventObject::CreateLocal(bool manualReset, bool initialState)
{
    auto state = std::make_shared<EventState>();
    Initialize(state.get(), manualReset, initialState);
    EventState* raw = state.get();
    return std::make_shared<CEventObject>(raw, std::move(state));
}

void CEventObject::Set()
{
    std::atomic_ref<std::uint32_t>(m_state->signalled).store(1, std::memory_order_release);
    BumpAndWake(&m_state->wakeSeq);
}

void CEventObject::Reset()
{
    const CSingleStep step;
    std::atomic_ref<std::uint32_t>(m_state->signalled).store(0, std::memory_order_release);
}

WaitOutcome CEventObject::TryAcquire()
{
    std::atomic_ref<std::uint32_t> signalled(m_state->signalled);
    if (m_state->manualReset) {
        return signalled.load(std::memory_order_acquire) ? WaitOutcome::Acquired : WaitOutcome::NotReady;
    }
    // An auto-reset event releases exactly one waiter: the one whose exchange saw it set.
    const CSingleStep step;
    std::uint32_t expected = 1;
    return signalled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel) ? WaitOutcome::Acquired
                                                                                     : WaitOutcome::NotReady;
}

void CEventObject::Unacquire()
{
    if (!m_state->manualReset) Set();
}

// ---- mutexes --------------------------------------------------------------------------------

CMutexObject::CMutexObject(MutexState* state, std::shared_ptr<void> storage, bool processShared)
    : m_state(state),
      m_storage(std::move(storage)),
      m_processShared(processShared)
{}

CMutexObject::~CMutexObject()
{
    if (m_localHolds.load() > 0) {
        // Still held by a thread of ours: the lock stays owned until that thread releases it
        // or ends (then it is abandoned), so its memory must stay where the thread's
        // robust-lock list points.
        std::lock_guard guard(g_keptMutexesLock);
        g_keptMutexes->push_back(std::move(m_storage));
        return;
    }
    if (!m_processShared) pthread_mutex_destroy(&m_state->mutex);
}

bool CMutexObject::Initialize(MutexState* state, bool processShared)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    bool ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_setpshared(&attributes,
                                           processShared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE) == 0 &&
              pthread_mutex_init(&state->mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    state->wakeSeq = 0;
    state->ownerTid = 0;
    state->holdCount = 0;
    return ok;
}

void CMutexObject::NoteLocked(MutexState* state, bool abandoned)
{
    if (!abandoned && OwnedByCaller(*state)) {
        ++state->holdCount;  // a recursive lock by the holder
        return;
    }
    state->holdCount = 1;
    std::atomic_ref<std::int32_t>(state->ownerTid).store(gettid(), std::memory_order_relaxed);
}

std::shared_ptr<CMutexObject> CMutexObject::CreateLocal()
{
    auto state = std::make_shared<MutexState>();
    if (!Initialize(state.get(), false)) return nullptr;
    MutexState* raw = state.get();
    return std::make_shared<CMutexObject>(raw, std::move(state), false);
}

WaitOutcome CMutexObject::FromLockResult(int result)
{
    switch (result) {
    case 0:
        NoteLocked(m_state, false);
        ++m_localHolds;
        return WaitOutcome::Acquired;
    case EOWNERDEAD:
        // The previous owner ended while holding it: we own it now, and say so once.
        pthread_mutex_consistent(&m_state->mutex);
        NoteLocked(m_state, true);
        ++m_localHolds;
        return WaitOutcome::Abandoned;
    case EBUSY:
    case ETIMEDOUT: return WaitOutcome::NotReady;
    default: return WaitOutcome::Failed;
    }
}

WaitOutcome CMutexObject::TryAcquire()
{
    const CSingleStep step;
    return FromLockResult(pthread_mutex_trylock(&m_state->mutex));
}

WaitOutcome CMutexObject::AcquireFor(DWORD milliseconds)
{
    if (milliseconds == INFINITE) return FromLockResult(pthread_mutex_lock(&m_state->mutex));
    if (milliseconds == 0) return TryAcquire();
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see locks taken by pthread_mutex_clocklock: look and sleep
    // on the release word instead, as a wait for several objects does.
    const Deadline deadline(milliseconds);
    for (;;) {
        const std::uint32_t seen = LoadWord(&m_state->wakeSeq);
        const WaitOutcome outcome = TryAcquire();
        if (outcome != WaitOutcome::NotReady || deadline.Expired()) return outcome;
        FutexWait(&m_state->wakeSeq, seen, Shorter(deadline.RemainingMs(), kMutexPollMs));
    }
#else
    const timespec until = vyn::monotonic::AfterMs(milliseconds);
    return FromLockResult(pthread_mutex_clocklock(&m_state->mutex, CLOCK_MONOTONIC, &until));
#endif
}

bool CMutexObject::Release()
{
    if (!OwnedByCaller(*m_state)) return false;
    // The last release gives the mutex up: the owner is cleared while it is still ours.
    const bool last = --m_state->holdCount == 0;
    if (last) std::atomic_ref<std::int32_t>(m_state->ownerTid).store(0, std::memory_order_relaxed);
    if (pthread_mutex_unlock(&m_state->mutex) != 0) {
        NoteLocked(m_state, false);  // still ours: undo the count
        return false;
    }
    --m_localHolds;
    BumpAndWake(&m_state->wakeSeq);
    return true;
}

// ---- handle functions -----------------------------------------------------------------------

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name && *name) {
        bool existed = false;
        HANDLE handle = CreateNamedEvent(name, manualReset, initialState, &existed);
        if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    }
    HANDLE handle = RegisterHandle(CEventObject::CreateLocal(manualReset, initialState));
    if (handle) SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SetEvent(HANDLE event)
{
    auto object = ReferenceHandleAs<CEventObject>(event);
    if (!object) return FALSE;
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = ReferenceHandleAs<CEventObject>(event);
    if (!object) return FALSE;
    object->Reset();
    return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    if (name && *name) {
        bool existed = false;
        HANDLE handle = CreateNamedMutex(name, initialOwner, &existed);
        if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    }
    std::shared_ptr<CMutexObject> mutex = CMutexObject::CreateLocal();
    if (!mutex) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (initialOwner) mutex->TryAcquire();
    HANDLE handle = RegisterHandle(mutex);
    if (handle) SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = ReferenceHandleAs<CMutexObject>(mutex);
    if (!object) return FALSE;
    if (!object->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

// ---- waits ----------------------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = ReferenceHandleAs<CWaitableObject>(handle);
    if (!object) return WAIT_FAILED;
    const Deadline deadline(milliseconds);
    for (;;) {
        const bool pumping = PumpInstalled();
        const DWORD slice = pumping ? Shorter(deadline.RemainingMs(), kWaitPumpIntervalMs) : deadline.RemainingMs();
        const WaitOutcome outcome = object->AcquireFor(slice);
        if (outcome != WaitOutcome::NotReady) return ResultFor(outcome, 0);
        if (deadline.Expired()) return WAIT_TIMEOUT;
        if (pumping) RunPump();
    }
}

namespace {

using ObjectList = std::vector<std::shared_ptr<CWaitableObject>>;

// WAIT_TIMEOUT when not every object could be taken now; what was taken is given back.
DWORD TryAcquireAll(const ObjectList& objects)
{
    const std::lock_guard step(g_takeAllLock);
    t_takingAll = true;
    const struct Done {
        ~Done() { t_takingAll = false; }
    } done;
    DWORD abandonedIndex = WAIT_TIMEOUT;
    for (DWORD i = 0; i < objects.size(); ++i) {
        const WaitOutcome outcome = objects[i]->TryAcquire();
        if (outcome == WaitOutcome::Abandoned && abandonedIndex == WAIT_TIMEOUT) abandonedIndex = i;
        if (outcome == WaitOutcome::Acquired || outcome == WaitOutcome::Abandoned) continue;
        for (DWORD taken = i; taken > 0; --taken)
            objects[taken - 1]->Unacquire();
        return outcome == WaitOutcome::Failed ? ResultFor(outcome, 0) : WAIT_TIMEOUT;
    }
    return abandonedIndex == WAIT_TIMEOUT ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandonedIndex;
}

DWORD TryAcquireAny(const ObjectList& objects)
{
    for (DWORD i = 0; i < objects.size(); ++i) {
        const WaitOutcome outcome = objects[i]->TryAcquire();
        if (outcome != WaitOutcome::NotReady) return ResultFor(outcome, i);
    }
    return WAIT_TIMEOUT;
}

bool CollectObjects(DWORD count, const HANDLE* handles, BOOL waitAll, ObjectList& objects)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto object = ReferenceHandleAs<CWaitableObject>(handles[i]);
        if (!object) return false;
        for (const auto& earlier : objects) {
            if (waitAll && earlier == object) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
        }
        objects.push_back(std::move(object));
    }
    return true;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    ObjectList objects;
    if (!CollectObjects(count, handles, waitAll, objects)) return WAIT_FAILED;
    bool polling = false;
    for (const auto& object : objects)
        polling = polling || object->NeedsPolling();

    const Deadline deadline(milliseconds);
    std::vector<FutexWatch> watches(objects.size());
    for (;;) {
        // Read the words before looking at the objects: a change after the look wakes the sleep.
        for (std::size_t i = 0; i < objects.size(); ++i) {
            watches[i] = {objects[i]->WakeWord(), LoadWord(objects[i]->WakeWord())};
        }
        const DWORD result = waitAll ? TryAcquireAll(objects) : TryAcquireAny(objects);
        if (result != WAIT_TIMEOUT) return result;
        if (deadline.Expired()) return WAIT_TIMEOUT;
        const bool pumping = PumpInstalled();
        DWORD slice = deadline.RemainingMs();
        if (pumping) slice = Shorter(slice, kWaitPumpIntervalMs);
        if (polling) slice = Shorter(slice, kMutexPollMs);
        FutexWaitAny(watches, slice);
        if (pumping) RunPump();
    }
}

std::function<void()> SetThreadWaitPump(std::function<void()> pump)
{
    std::function<void()> previous = std::move(t_waitPump);
    t_waitPump = std::move(pump);
    return previous;
}

// ---- critical sections ----------------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }

namespace {

// Locks a critical section's mutex, waiting at most `milliseconds`.
bool LockWithin(pthread_mutex_t* mutex, DWORD milliseconds)
{
    if (pthread_mutex_trylock(mutex) == 0) return true;
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer does not see locks taken by pthread_mutex_clocklock: try again now
    // and then instead.
    const Deadline deadline(milliseconds);
    while (!deadline.Expired()) {
        const timespec pause{0, static_cast<long>(kSectionRetryMs * kNsPerMs)};
        nanosleep(&pause, nullptr);
        if (pthread_mutex_trylock(mutex) == 0) return true;
    }
    return false;
#else
    const timespec until = vyn::monotonic::AfterMs(milliseconds);
    return pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &until) == 0;
#endif
}

}  // namespace

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    if (!PumpInstalled()) {
        pthread_mutex_lock(&section->mutex);
        return;
    }
    // A pumping thread keeps serving its pump while another thread holds the section.
    for (;;) {
        if (LockWithin(&section->mutex, kWaitPumpIntervalMs)) return;
        RunPump();
    }
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return pthread_mutex_trylock(&section->mutex) == 0; }

// ---- lock classes ---------------------------------------------------------------------------

CSyncObject::~CSyncObject() = default;

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_sect); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock(DWORD)
{
    EnterCriticalSection(&m_sect);
    return TRUE;
}

BOOL CCriticalSection::Unlock()
{
    LeaveCriticalSection(&m_sect);
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object)
{
    if (initialLock) Lock();
}

CSingleLock::~CSingleLock()
{
    if (m_locked) Unlock();
}

BOOL CSingleLock::Lock(DWORD timeoutMs)
{
    if (m_locked) return TRUE;
    m_locked = m_object->Lock(timeoutMs);
    return m_locked;
}

BOOL CSingleLock::Unlock()
{
    if (!m_locked) return TRUE;
    m_locked = !m_object->Unlock();
    return !m_locked;
}
