#include "framework/ResultTimeline.h"

#include <algorithm>

std::size_t ResultTimeline::FindAt(LONGLONG position) const
{
    // Binary search over [lo, hi): lo always starts at or before the position (or is 0).
    std::size_t lo = 0;
    std::size_t hi = m_cells.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (StartOf(mid) <= position)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

ResultItem ResultTimeline::TakeLast()
{
    if (m_cells.empty()) return {};
    const ResultItem last = Last();
    if (!m_wide.empty() && m_wide.back().index == m_cells.size() - 1) m_wide.pop_back();
    m_cells.pop_back();
    m_lastEnd = m_cells.empty() ? 0 : Last().end;
    return last;
}

void ResultTimeline::PutWide(int type, int value, LONGLONG start, LONGLONG end)
{
    m_wide.push_back({m_cells.size(), start, end});
    m_cells.push_back({type, value, kWide << kStartBits});
}

ResultItem ResultTimeline::Wide(std::size_t index, const Cell& cell) const
{
    const auto wide = std::lower_bound(m_wide.begin(), m_wide.end(), index,
                                       [](const WideItem& item, std::size_t at) { return item.index < at; });
    return {cell.type, cell.value, wide->start, wide->end};
}
