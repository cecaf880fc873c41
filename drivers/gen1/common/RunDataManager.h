#pragma once
// CRunDataManager: the sample store of the first-generation drivers. One capture of one group of
// 32 channels as runs (a sample word and where the next run begins), read by the host through
// CGetData, with the trigger position of the capture. Every operation holds the store's lock, and
// a new capture replaces the old one in one step, so readers see the old or the new capture.
// The store remembers the run it found last: a walk with NextChange after NextChange (or
// PrevChange after PrevChange) finds its starting run without a search, so a walk over the
// capture costs time in proportion to the runs it passes.
#include <memory>
#include <mutex>

#include "CGetData.h"
#include "SampleRuns.h"
#include "platform/core/CArchive.h"

namespace gen1 {
// The archive form of a capture's runs: its size in bytes, and writing it.
size_t ArchivedSize(const SampleRuns& runs);
void StoreRuns(CArchive& ar, const SampleRuns& runs);
}  // namespace gen1

class CRunDataManager : public CGetData {
public:
    static constexpr DWORD kNoSample = 0xFFFFFFFF;

    CRunDataManager() = default;
    virtual ~CRunDataManager() = default;

    DWORD GetSample(LONGLONG position) override;
    DWORD NextChange(LONGLONG* position, DWORD mask) override;
    DWORD PrevChange(LONGLONG* position, DWORD mask) override;
    LONGLONG GetEnd() override;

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

    std::recursive_mutex m_lock;
    std::shared_ptr<const gen1::SampleRuns> m_runs = std::make_shared<const gen1::SampleRuns>();
    size_t m_lastRun = 0;  // the run found last; a hint only, checked before use
    LONGLONG m_triggerPosition = 0;
};
