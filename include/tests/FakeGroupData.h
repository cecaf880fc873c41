#pragma once
// A CGetData over run-length samples, as drivers keep them: each run starts at a position and holds
// one 32-bit group sample until the next run. The change searches jump run by run. It counts its
// calls so tests can see which groups a search touched. Shared by the tests and the benchmarks.
// Its batches of changes are its searches one after another.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "CGetData.h"
#include "ChangeBatch.h"

class FakeGroupData final : public CGetData, public IChangeBatch {
public:
    struct Run {
        LONGLONG start;
        DWORD value;
    };

    // runs must be sorted by start, the first starting at 0; end is the sample count.
    FakeGroupData(std::vector<Run> runs, LONGLONG end) : m_runs(std::move(runs)), m_end(end) {}

    DWORD GetSample(LONGLONG position) override
    {
        ++sampleCalls;
        return m_runs[RunAt(position)].value;
    }

    DWORD NextChange(LONGLONG* position, DWORD mask) override
    {
        ++searchCalls;
        const std::size_t from = RunAt(*position);
        const DWORD value = m_runs[from].value;
        for (std::size_t r = from + 1; r < m_runs.size() && m_runs[r].start < m_end; ++r) {
            if (((m_runs[r].value ^ value) & mask) != 0) {
                *position = m_runs[r].start;
                return Answer(m_runs[r].value, mask);
            }
        }
        return Answer(value, mask);
    }

    DWORD PrevChange(LONGLONG* position, DWORD mask) override
    {
        ++searchCalls;
        const std::size_t from = RunAt(*position);
        const DWORD value = m_runs[from].value;
        for (std::size_t r = from; r-- > 0;) {
            if (((m_runs[r].value ^ value) & mask) != 0) {
                *position = m_runs[r + 1].start - 1;  // the last sample of the differing run
                return Answer(m_runs[r].value, mask);
            }
        }
        return Answer(value, mask);
    }

    LONGLONG GetEnd() override { return m_end; }

    int NextChanges(LONGLONG* position, DWORD mask, LONGLONG* positions, DWORD* samples, int count) override
    {
        int found = 0;
        for (LONGLONG at = *position; found < count; ++found) {
            const LONGLONG before = at;
            NextChange(&at, mask);
            if (at == before) break;
            positions[found] = at;
            samples[found] = m_runs[RunAt(at)].value;
        }
        if (found > 0) *position = positions[found - 1];
        return found;
    }

    // Its batches are sound by its making; it says so where a test asks it to.
    bool HandsSoundBatches() const override { return vouchesSound; }

    int sampleCalls = 0;
    int searchCalls = 0;
    bool vouchesSound = false;
    // A search may return the found sample whole or masked: drivers do either.
    bool answersMasked = false;

private:
    DWORD Answer(DWORD sample, DWORD mask) const { return answersMasked ? sample & mask : sample; }

    bool RunHolds(std::size_t r, LONGLONG position) const
    {
        return r < m_runs.size() && m_runs[r].start <= position &&
               (r + 1 == m_runs.size() || position < m_runs[r + 1].start);
    }

    // Walks ask about the run they stopped in or the next one, so those are tried before a search,
    // as the drivers' run stores do.
    std::size_t RunAt(LONGLONG position) const
    {
        if (RunHolds(m_lastRun, position)) return m_lastRun;
        if (RunHolds(m_lastRun + 1, position)) return ++m_lastRun;
        const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                                            [](LONGLONG p, const Run& run) { return p < run.start; });
        m_lastRun = static_cast<std::size_t>(after - m_runs.begin()) - 1;
        return m_lastRun;
    }

    std::vector<Run> m_runs;
    LONGLONG m_end;
    mutable std::size_t m_lastRun = 0;
};
