#include "framework/ResultTimeline.h"

#include <algorithm>

std::size_t ResultTimeline::FindAt(LONGLONG position) const
{
    // Binary search over [lo, hi): lo always starts at or before the position (or is 0).
    std::size_t lo = 0;
    std::size_t hi = Size();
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
    if (IsEmpty()) return {};
    const ResultItem last = Last();
    if (m_isTight) {
        m_tight.pop_back();
        if (m_tight.empty()) m_firstStart = 0;
    } else {
        if (!m_wide.empty() && m_wide.back().index == m_cells.size() - 1) m_wide.pop_back();
        m_cells.pop_back();
    }
    m_lastEnd = IsEmpty() ? 0 : Last().end;
    return last;
}

void ResultTimeline::SetValue(std::size_t index, int value)
{
    if (m_isTight && static_cast<uint64_t>(value) > kTightValueMask) Widen();
    if (m_isTight)
        m_tight[index] = TightCell(TightType(m_tight[index]), value, TightStartCode(m_tight[index]), TightEnd(index));
    else
        m_cells[index].value = value;
}

void ResultTimeline::Push(const ResultItem* items, std::size_t count)
{
    for (std::size_t pushed = 0; pushed < count;) {
        if (m_isTight && !m_tight.empty()) pushed += PushTightRun(items + pushed, count - pushed);
        if (pushed < count) Push(items[pushed++]);  // one that stopped the run (a field starting with its frame)
    }
}

std::size_t ResultTimeline::PushTightRun(const ResultItem* items, std::size_t count)
{
    // Each a little after the one before, in one loop with the timeline's fields out of it.
    uint64_t* cells = m_tight.Extend(count);
    LONGLONG lastEnd = m_lastEnd;
    std::size_t pushed = 0;
    for (; pushed < count; ++pushed) {
        const ResultItem& item = items[pushed];
        if (!TightCellAfter(lastEnd, item.type, item.value, item.start, item.end, &cells[pushed])) break;
        lastEnd = item.end;
    }
    m_tight.Shrink(count - pushed);
    m_lastEnd = lastEnd;
    return pushed;
}

bool ResultTimeline::PutTightApart(int type, int value, LONGLONG start, LONGLONG end)
{
    if (!FitsTight(type, value, end)) return false;
    if (m_tight.empty()) {
        m_firstStart = start;
        PutTight(type, value, 0, end);
        return true;
    }
    // A start two cells back at most: the item before must start after the end before it.
    const std::size_t last = m_tight.size() - 1;
    if (start != TightStart(last) || TightStartCode(m_tight[last]) == kTightSharedStart) return false;
    PutTight(type, value, kTightSharedStart, end);
    return true;
}

void ResultTimeline::Widen()
{
    const LONGLONG lastEnd = m_lastEnd;
    m_isTight = false;
    m_cells.clear();
    m_wide.clear();
    m_cells.reserve(m_tight.size());
    for (std::size_t index = 0; index < m_tight.size(); ++index) {
        const uint64_t cell = m_tight[index];
        Put(TightType(cell), TightValue(cell), TightStart(index), static_cast<LONGLONG>(cell & kTightEndMask));
    }
    m_tight.clear();
    m_lastEnd = lastEnd;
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
