#pragma once
// Captures as run lists and the change index over them.
//
// A run list keeps a capture as run boundaries and one 32-bit value per run: run i covers the
// samples positions[i] up to but excluding positions[i+1]; the last position is the sample count.
// The change index keeps, for blocks of 10, 100, 1000 and 10000 runs, the channels that change at
// any run start in the block, so that a masked search skips whole blocks in which none of its
// channels changes, and answers at once for channels that never change.
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/core/LargeBlockAllocator.h"

namespace gen2 {

class CRunList {
public:
    // Millions of runs in a long capture: huge pages (filled or loaded at a page fault per 2 MiB).
    template <class T>
    using Array = std::vector<T, vyn::LargeBlockBufferAllocator<T>>;
    Array<int64_t> positions;
    Array<uint32_t> values;

    void Clear();
    // Starts a list at sample 0.
    void Begin();
    void Append(int64_t end, uint32_t value);
    size_t RunCount() const { return values.size(); }
    int64_t End() const { return positions.empty() ? 0 : positions.back(); }
    // The run that holds the sample, or -1 outside 0 .. End()-1. `cache` speeds successive steps.
    int64_t RunAt(int64_t sample, size_t& cache) const;
    // One entry more in positions than in values, starting at 0, never decreasing, every run at
    // least one sample long.
    bool IsConsistent() const;
};

class CChangeIndex {
public:
    static constexpr std::array<uint32_t, 4> kStrides = {10, 100, 1000, 10000};

    explicit CChangeIndex(const CRunList& runs) : m_runs(runs) {}
    ~CChangeIndex();  // stops and joins a build in the background
    CChangeIndex(const CChangeIndex&) = delete;
    CChangeIndex& operator=(const CChangeIndex&) = delete;

    // Builds the index over the present runs (not for captures shorter than 3 samples). The
    // progress figure follows the build; the built flag is set last.
    void Build();
    // The same build in a worker thread (none for a capture too short for an index); the runs
    // must not change until it has ended, which Reset (and every later Build) makes sure of by
    // stopping and joining it first.
    void StartBuild();
    bool BuildRunning() const { return m_building.load(std::memory_order_acquire); }
    void Reset();
    bool IsBuilt() const { return m_built.load(std::memory_order_acquire); }
    int Progress() const { return m_progress.load(std::memory_order_relaxed); }

    // From the sample at *position, the first later sample that differs under mask. Found: TRUE
    // and *position moves there. Not found (also for channels that never change): FALSE and
    // *position stays. *value receives the masked value of the sample at the start.
    bool NextChange(int64_t* position, uint32_t* value, uint32_t mask);
    // Backwards: the last sample of the nearest earlier stretch that differs under mask.
    bool PrevChange(int64_t* position, uint32_t* value, uint32_t mask);

    uint32_t ConstantMask() const { return m_constant; }

private:
    // First run r >= from whose start changes a masked channel; RunCount() when none.
    size_t FindForward(size_t from, uint32_t mask) const;
    // Last run r <= from (r >= 1) whose start changes a masked channel; 0 when none.
    size_t FindBackward(size_t from, uint32_t mask) const;
    uint32_t Transition(size_t run) const;
    void BuildLevels();
    // Captures shorter than 3 samples get no index.
    bool Indexable() const { return m_runs.End() >= 3 && m_runs.RunCount() > 0; }
    void StopBuild();

    const CRunList& m_runs;
    // Megabytes for millions of runs: huge pages from 2 MiB up, as the runs have (the heap gives the
    // first capture's index fresh pages, at a page fault per 4 KiB).
    using Level = std::vector<uint32_t, vyn::LargeBlockAllocator<uint32_t>>;
    std::array<Level, 4> m_levels;  // OR of the run-start changes in each block
    uint32_t m_constant = 0;        // bit set: that channel never changes
    uint32_t m_firstValue = 0;
    size_t m_cache = 0;
    std::atomic<bool> m_built{false};
    std::atomic<int> m_progress{0};
    std::thread m_builder;
    std::atomic<bool> m_building{false};
    std::atomic<bool> m_stopBuild{false};
};

// The QXK8322A store's index: built in the caller's thread when the build is inline (the read-out
// worker builds it so), else in a worker of its own.
class CBackgroundChangeIndex : public CChangeIndex {
public:
    using CChangeIndex::CChangeIndex;
    // Inline: BuildNow in this thread. Else the build in a worker (an earlier one is ended first).
    void StartBuild()
    {
        if (m_inline)
            BuildNow();
        else
            CChangeIndex::StartBuild();
    }
    void BuildNow() { Build(); }
    void SetBuildInline(bool buildInline) { m_inline = buildInline; }
    bool IsBuildInline() const { return m_inline; }
    int GetBuildProgress() const { return Progress(); }

private:
    bool m_inline = false;
};

// The masked searches of the sample stores: the index searches plus the glitch filter that steps
// over stretches no longer than minWidth samples (0: no filter). While the index is not built
// they answer 0xFFFFFFFF and leave the position.
uint32_t FilteredNextChange(CChangeIndex& index, const CRunList& runs, int64_t* position, uint32_t mask,
                            uint32_t minWidth);
uint32_t FilteredPrevChange(CChangeIndex& index, const CRunList& runs, int64_t* position, uint32_t mask,
                            uint32_t minWidth);

}  // namespace gen2
