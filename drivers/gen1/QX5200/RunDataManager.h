#pragma once
// CRunDataManager: the sample store of the first-generation drivers. One capture of one group of
// 32 channels as runs (a sample word and where the next run begins), read by the host through
// CGetData, with the trigger position of the capture. Every operation holds the store's lock, and
// a new capture replaces the old one in one step, so readers see the old or the new capture.
#include <mutex>

#include "CGetData.h"
#include "Protocol.h"
#include "platform/core/CArchive.h"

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

    // Values, then end positions, in the archive's counted forms. Loading checks the runs
    // (one end more than values, starting at 0, strictly increasing) and throws
    // CArchiveException(badSchema) on anything else, leaving the store unchanged.
    void Serialize(CArchive& ar);
    int GetSerializedSize();

    // A decoded capture replaces the store's content in one step.
    void Replace(qx5200::SampleRuns&& runs, LONGLONG triggerPosition);
    // Forget the capture (no runs, trigger position 0).
    void Clear();

private:
    // Index of the run holding position, or -1 (the lock is held).
    long long FindRun(LONGLONG position) const;

    std::recursive_mutex m_lock;
    qx5200::SampleRuns m_runs;
    LONGLONG m_triggerPosition = 0;
};
