#pragma once
// Internal to the platform library: the event and mutex objects behind HANDLEs. Their state
// lies either in this process's memory or in a shared segment of a named object; the code is
// the same, only the memory and the process-shared attribute differ.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/core/Handle.h"

// The event's state exactly as it lies in (possibly shared) memory.
struct EventState {
    std::uint32_t signalled;
    std::uint32_t wakeSeq;  // bumped and woken on every SetEvent
    std::uint32_t manualReset;
    std::uint32_t reserved;
};

struct MutexState {
    pthread_mutex_t mutex;  // robust and recursive: the owner's death leaves it abandoned
    std::uint32_t wakeSeq;  // bumped and woken on every release
    // Who holds the mutex and how often, written only by the holder: the C library keeps its
    // owner to itself. A thread id is the same in every process, so this works for a shared
    // mutex too. ownerTid is 0 while nobody holds it (or a dead holder's id until it is taken).
    std::int32_t ownerTid;
    std::uint32_t holdCount;
};

class CEventObject final : public CWaitableObject {
public:
    // `storage` keeps `state` alive; Initialize only for a new event.
    CEventObject(EventState* state, std::shared_ptr<void> storage);
    static void Initialize(EventState* state, bool manualReset, bool initialState);
    static std::shared_ptr<CEventObject> CreateLocal(bool manualReset, bool initialState);

    void Set();
    void Reset();
    WaitOutcome TryAcquire() override;
    void Unacquire() override;
    std::uint32_t* WakeWord() override { return &m_state->wakeSeq; }

private:
    EventState* m_state;
    std::shared_ptr<void> m_storage;
};

class CMutexObject final : public CWaitableObject {
public:
    CMutexObject(MutexState* state, std::shared_ptr<void> storage, bool processShared);
    ~CMutexObject() override;
    // Returns false when the pthread attributes cannot be set up.
    static bool Initialize(MutexState* state, bool processShared);
    static std::shared_ptr<CMutexObject> CreateLocal();

    // False (ERROR_NOT_OWNER) when the calling thread does not own the mutex.
    bool Release();
    // Records the calling thread as the holder once it has locked the mutex; `abandoned` when
    // the lock came from a holder that died (whose count is void).
    static void NoteLocked(MutexState* state, bool abandoned);
    // The creating thread locked the new mutex before this object existed.
    void CountInitialOwnership() { ++m_localHolds; }
    WaitOutcome TryAcquire() override;
    WaitOutcome AcquireFor(DWORD milliseconds) override;
    void Unacquire() override { Release(); }
    std::uint32_t* WakeWord() override { return &m_state->wakeSeq; }
    bool NeedsPolling() const override { return true; }

private:
    WaitOutcome FromLockResult(int result);

    MutexState* m_state;
    std::shared_ptr<void> m_storage;
    bool m_processShared;
    // Acquisitions by threads of this process not yet released: while any is outstanding the
    // mutex's memory must stay mapped (the owner's robust-lock list points into it).
    std::atomic<int> m_localHolds{0};
};
