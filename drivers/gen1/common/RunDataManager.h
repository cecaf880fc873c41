#pragma once
// CRunDataManager: the sample store of the first-generation drivers. One capture of one group of
// 32 channels as runs (a sample word and where the next run begins), read by the host through
// CGetData, with the trigger position of the capture. A new capture replaces the old one in one
// step under the store's lock, so readers see the old or the new capture.
// The store remembers the run it found last: a walk with NextChange after NextChange (or
// PrevChange after PrevChange) finds its starting run without a search, so a walk over the
// capture costs time in proportion to the runs it passes. Every operation holds the lock except
// two that a walk asks at every step: GetEnd reads a copy of the capture's length, and GetSample
// inside the runs a search began in and found reads copies of those runs.
#include <atomic>
#include <memory>
#include <mutex>

#include "CGetData.h"
#include "ChangeBatch.h"
#include "SampleRuns.h"
#include "platform/core/CArchive.h"

namespace gen1 {
// The archive form of a capture's runs: its size in bytes, and writing it.
size_t ArchivedSize(const SampleRuns& runs);
void StoreRuns(CArchive& ar, const SampleRuns& runs);
}  // namespace gen1

class CRunDataManager : public CGetData, public IChangeBatch {
public:
    static constexpr DWORD kNoSample = 0xFFFFFFFF;

    CRunDataManager() = default;
    virtual ~CRunDataManager() = default;

    DWORD GetSample(LONGLONG position) override;
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override;
    // Many changes under one taking of the lock.
    int NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count) override;

    BOOL SetTriggerPos(LONGLONG position);
    LONGLONG ReadTriggerPos();

    // Values, then end positions, in the archive's counted forms (gen1::StoreRuns). Loading
    // checks the runs (one end more than values, starting at 0, strictly increasing) and throws
    // CArchiveException(badSchema) on anything else, leaving the store unchanged.
    void Serialize(CArchive& ar);
    int GetSerializedSize();

    // The capture as it is now. A later capture replaces the store's runs, never the ones handed
    // out here, so a holder reads the same capture however long it keeps them.
    std::shared_ptr<const gen1::SampleRuns> Runs();

    // A decoded capture replaces the store's content in one step.
    void Replace(gen1::SampleRuns&& runs, LONGLONG triggerPosition);
    // Forget the capture (no runs, trigger position 0).
    void Clear();

private:
    // Index of the run holding position, or -1 (the lock is held).
    long long FindRun(LONGLONG position);
    bool RunHolds(size_t run, uint64_t position) const;
    // Makes runs the store's capture (the lock is held).
    void Install(std::shared_ptr<const gen1::SampleRuns> runs);
    // Makes run the one found last and publishes it (the lock is held).
    size_t Remember(size_t run);
    // After a search from run `from` found run `to`: `to` is the one found last, and both are
    // published, since a walk over several groups reads a group inside its current run until
    // the walk reaches the change that group found (the lock is held).
    void RememberSearch(size_t from, size_t to);

    // Two runs, readable without the lock. A sequence count guards the copy: the writer (holding
    // the store's lock) keeps it odd while it writes, and a reader that sees it odd or changed
    // takes the lock instead. Readers never follow a pointer here, so a capture replaced
    // meanwhile cannot be read after it was freed.
    class PublishedRuns {
    public:
        struct Run {
            uint64_t start = 0, end = 0;  // empty until one is published
            DWORD value = 0;
        };
        bool Read(LONGLONG position, DWORD* value) const
        {
            const unsigned before = m_sequence.load(std::memory_order_acquire);
            const Run first = Load(0), second = Load(1);  // acquire: the check below reads after them
            if ((before & 1u) != 0 || m_sequence.load(std::memory_order_relaxed) != before || position < 0)
                return false;
            const uint64_t p = uint64_t(position);
            const bool inFirst = first.start <= p && p < first.end;
            if (!inFirst && !(second.start <= p && p < second.end)) return false;
            *value = inFirst ? first.value : second.value;
            return true;
        }
        void Publish(const Run& first, const Run& second)
        {
            const unsigned sequence = m_sequence.load(std::memory_order_relaxed);
            m_sequence.store(sequence + 1, std::memory_order_relaxed);  // seen before the stores' release
            Store(0, first);
            Store(1, second);
            m_sequence.store(sequence + 2, std::memory_order_release);
        }

    private:
        // Acquire loads and release stores order the sequence around the copies as fences would;
        // ThreadSanitizer follows these and not fences.
        Run Load(int i) const
        {
            return {m_start[i].load(std::memory_order_acquire), m_end[i].load(std::memory_order_acquire),
                    m_value[i].load(std::memory_order_acquire)};
        }
        void Store(int i, const Run& run)
        {
            m_start[i].store(run.start, std::memory_order_release);
            m_end[i].store(run.end, std::memory_order_release);
            m_value[i].store(run.value, std::memory_order_release);
        }

        std::atomic<unsigned> m_sequence{0};
        std::atomic<uint64_t> m_start[2] = {}, m_end[2] = {};
        std::atomic<DWORD> m_value[2] = {};
    };
    PublishedRuns::Run RunAt(size_t run) const;

    std::recursive_mutex m_lock;
    std::shared_ptr<const gen1::SampleRuns> m_runs = std::make_shared<const gen1::SampleRuns>();
    std::atomic<LONGLONG> m_end{0};  // m_runs' length, written with it
    size_t m_lastRun = 0;            // the run found last; a hint only, checked before use
    PublishedRuns m_published;       // copies of that run and of the one a search began in
    LONGLONG m_triggerPosition = 0;
};
