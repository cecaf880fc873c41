#pragma once
// The decoded items of one output row, in position order and without gaps: what a decoder fills
// and what Draw and the exports read.
#include <cstddef>

#include "platform/core/GrowingArray.h"
#include "platform/core/Types.h"

inline constexpr int kIdleItemType = 0;  // the filler between decoded items

struct ResultItem {
    int type = kIdleItemType;  // the plug-in's item kind; 0 is the idle filler
    int value = 0;
    LONGLONG start = 0;  // first sample position
    LONGLONG end = 0;    // position where the item ends
};

class ResultTimeline {
public:
    // Keeps the timeline gap-free from position 0: an item ending before the last end is dropped,
    // a gap before the item is filled with an idle item, an overlapping start is moved to the last
    // end (an item ending exactly there becomes an empty item at the last end).
    void Append(int type, int value, LONGLONG start, LONGLONG end);
    // A plain push, for items that lie inside an item appended before (fields of a frame).
    void Push(const ResultItem& item) { m_items.push_back(item); }
    // Index of the last item starting at or before position; 0 when empty or before the first.
    std::size_t FindAt(LONGLONG position) const;
    // Removes and returns the last item (an empty item at 0 when there is none).
    ResultItem TakeLast();

    void Clear() { m_items.clear(); }
    bool IsEmpty() const { return m_items.empty(); }
    std::size_t Size() const { return m_items.size(); }
    const ResultItem& operator[](std::size_t index) const { return m_items[index]; }
    const ResultItem& Last() const { return m_items.back(); }
    LONGLONG LastEnd() const { return m_items.empty() ? 0 : m_items.back().end; }
    const ResultItem* begin() const { return m_items.begin(); }
    const ResultItem* end() const { return m_items.end(); }
    void Reserve(std::size_t count) { m_items.reserve(count); }

private:
    // A long capture decodes to millions of items: they grow in place, in huge pages.
    vyn::GrowingArray<ResultItem> m_items;
};
