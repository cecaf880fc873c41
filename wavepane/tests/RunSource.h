#pragma once
// An ISampleSource over run-length samples: each run starts at a position and holds one whole
// sample until the next run. Change searches jump run by run with a binary search for the start,
// so they cost the runs they skip, not the samples. Shared by the display's tests and benchmarks.
#include <algorithm>
#include <vector>

#include "ChannelMask.h"
#include "ISampleSource.h"

class RunSource final : public ISampleSource {
public:
    struct Run {
        LONGLONG start;
        ChannelMask value;
    };

    RunSource() = default;
    // runs sorted by start, the first at 0; end is the sample count.
    RunSource(std::vector<Run> runs, LONGLONG end, LONGLONG trigger = 0)
        : m_runs(std::move(runs)),
          m_end(end),
          m_trigger(trigger)
    {}

    // Channel c toggles every period[c] samples (0: stays low); the runs are the merged toggles.
    static RunSource Toggling(const std::vector<LONGLONG>& periods, LONGLONG end)
    {
        std::vector<LONGLONG> starts{0};
        for (LONGLONG period : periods)
            for (LONGLONG t = period; period > 0 && t < end; t += period)
                starts.push_back(t);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        std::vector<Run> runs;
        runs.reserve(starts.size());
        for (LONGLONG start : starts) {
            ChannelMask value;
            for (size_t c = 0; c < periods.size(); ++c)
                if (periods[c] > 0 && (start / periods[c]) % 2 == 1) value.set(c);
            runs.push_back({start, value});
        }
        return RunSource(std::move(runs), end);
    }

    ChannelMask GetSample(LONGLONG position) override
    {
        if (position < 0 || position >= m_end || m_runs.empty()) return {};
        return m_runs[RunAt(position)].value;
    }
    ChannelMask NextChange(LONGLONG* position, const ChannelMask& mask) override
    {
        ++searches;
        if (m_runs.empty() || *position < 0 || *position >= m_end) return GetSample(*position);
        const size_t from = RunAt(*position);
        const ChannelMask value = m_runs[from].value & mask;
        for (size_t r = from + 1; r < m_runs.size() && m_runs[r].start < m_end; ++r) {
            if ((m_runs[r].value & mask) != value) {
                *position = m_runs[r].start;
                return m_runs[r].value;
            }
        }
        return m_runs[from].value;
    }
    ChannelMask PrevChange(LONGLONG* position, const ChannelMask& mask) override
    {
        ++searches;
        if (m_runs.empty() || *position <= 0 || *position >= m_end) return GetSample(*position);
        const size_t from = RunAt(*position);
        const ChannelMask value = m_runs[from].value & mask;
        for (size_t r = from; r-- > 0;) {
            if ((m_runs[r].value & mask) != value) {
                *position = m_runs[r + 1].start - 1;
                return m_runs[r].value;
            }
        }
        return m_runs[from].value;
    }
    LONGLONG GetEnd() override { return m_end; }
    LONGLONG GetTriggerPos() override { return m_trigger; }

    long long searches = 0;

private:
    size_t RunAt(LONGLONG position) const
    {
        const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), position,
                                         [](LONGLONG p, const Run& run) { return p < run.start; });
        return static_cast<size_t>(it - m_runs.begin()) - 1;
    }
    std::vector<Run> m_runs;
    LONGLONG m_end = 0;
    LONGLONG m_trigger = 0;
};
