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
        const std::size_t index = m_tight.size() - 1;
        if (HeadValueField(m_tight[index]) == kBigValue) m_bigValues.pop_back();
        m_tight.pop_back();
        if (index % kBlock == 0) {  // the block's last item
            if (m_blocks[m_blocks.size() - 1].wideEnds != kNarrow) m_wideEnds.Shrink(kBlock);
            m_blocks.pop_back();
        }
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
    if (m_isTight) {
        if (HeadValueField(m_tight[index]) == kBigValue) {
            m_bigValues[BigValueOf(index)] = value;
            return;
        }
        if (static_cast<uint32_t>(value) < kBigValue) {
            m_tight[index].value = static_cast<uint16_t>(value);
            return;
        }
        Widen();  // a value kept beside would have to go between others
    }
    m_cells[index].value = value;
}

std::size_t ResultTimeline::BigValueOf(std::size_t index) const
{
    const std::size_t first = index - index % kBlock;
    std::size_t at = m_blocks[index / kBlock].firstBig;
    for (std::size_t k = first; k < index; ++k)
        at += HeadValueField(m_tight[k]) == kBigValue ? 1 : 0;
    return at;
}

void ResultTimeline::PutTightApartFromBlock(TightItem head, LONGLONG end, int value)
{
    const std::size_t index = m_tight.size();
    if (index % kBlock == 0)
        m_blocks.push_back({static_cast<uint32_t>(end), kNarrow, static_cast<uint32_t>(m_bigValues.size())});
    if (!NarrowEnd(m_blocks[m_blocks.size() - 1], end, &head.end)) PutWideEnd(end);
    if (HeadValueField(head) == kBigValue) m_bigValues.push_back(value);
    m_tight.push_back(head);
}

void ResultTimeline::PutWideEnd(LONGLONG end)
{
    const std::size_t index = m_tight.size();
    Block& block = m_blocks[m_blocks.size() - 1];
    if (block.wideEnds == kNarrow) {
        const std::size_t first = index - index % kBlock;
        const auto wide = static_cast<uint32_t>(m_wideEnds.size());
        uint32_t* ends = m_wideEnds.Extend(kBlock);
        for (std::size_t k = first; k < index; ++k)
            ends[k - first] = static_cast<uint32_t>(TightEnd(k));
        block.wideEnds = wide;
    }
    m_wideEnds[block.wideEnds + index % kBlock] = static_cast<uint32_t>(end);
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
    // Each a little after the one before, in one loop with the last end out of the timeline.
    LONGLONG lastEnd = m_lastEnd;
    std::size_t pushed = 0;
    for (; pushed < count; ++pushed) {
        const ResultItem& item = items[pushed];
        TightItem head{};
        if (!TightHeadAfter(lastEnd, item.type, item.value, item.start, item.end, &head)) break;
        PutTight(head, item.end, item.value);
        lastEnd = item.end;
    }
    m_lastEnd = lastEnd;
    return pushed;
}

bool ResultTimeline::PutTightApart(int type, int value, LONGLONG start, LONGLONG end)
{
    if (!FitsTight(type, end)) return false;
    if (m_tight.empty()) {
        m_firstStart = start;
        PutTight(Head(type, value, 0), end, value);
        m_lastEnd = end;
        return true;
    }
    // A start two items back at most: the item before must start after the end before it.
    const std::size_t last = m_tight.size() - 1;
    if (start != TightStart(last) || HeadStartCode(m_tight[last]) == kTightSharedStart) return false;
    PutTight(Head(type, value, kTightSharedStart), end, value);
    m_lastEnd = end;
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
        const ResultItem item = Tight(index);
        Put(item.type, item.value, item.start, item.end);
    }
    m_tight.clear();
    m_blocks.clear();
    m_wideEnds.clear();
    m_bigValues.clear();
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
