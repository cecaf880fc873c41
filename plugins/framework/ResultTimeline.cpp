#include "framework/ResultTimeline.h"

void ResultTimeline::Append(int type, int value, LONGLONG start, LONGLONG end)
{
    const LONGLONG lastEnd = LastEnd();
    if (end < lastEnd) return;  // wholly behind what is already decoded
    if (start > lastEnd) m_items.push_back({kIdleItemType, 0, lastEnd, start});
    m_items.push_back({type, value, start < lastEnd ? lastEnd : start, end});
}

std::size_t ResultTimeline::FindAt(LONGLONG position) const
{
    // Binary search over [lo, hi): lo always starts at or before the position (or is 0).
    std::size_t lo = 0;
    std::size_t hi = m_items.size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (m_items[mid].start <= position)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

ResultItem ResultTimeline::TakeLast()
{
    if (m_items.empty()) return {};
    const ResultItem last = m_items.back();
    m_items.pop_back();
    return last;
}
