#pragma once
// The decoded items of one output row, in position order and without gaps: what a decoder fills
// and what Draw and the exports read.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "framework/IndexIterator.h"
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
    // A long capture decodes to millions of items, and their memory, fresh from the system, costs
    // more than decoding them. While every item starts a little after the end before it (as Append
    // keeps them: right at it; fields a bit apart) or where the item before started (a frame's
    // first field after the frame), and has a small type, value and end, an item is kept in 8
    // bytes: its end, how its start follows, value and type (a tight cell). The first item that
    // does not fit turns the timeline into cells of 16 bytes: its start in 40 bits and its length
    // in 24. The few that do not fit those (a long idle stretch, a start from 2^40 on, an end
    // before the start) are kept whole beside the cells. An item starting where the one before
    // started is tight only when that one's start follows the end before it, so a start is found
    // at most two cells back.
    static constexpr int kTightEndBits = 32;
    static constexpr int kTightStartBits = 8;
    static constexpr int kTightValueBits = 16;
    static constexpr int kTightTypeBits = 64 - kTightEndBits - kTightStartBits - kTightValueBits;
    static constexpr int kTightValueShift = kTightEndBits + kTightStartBits;
    static constexpr int kTightTypeShift = kTightValueShift + kTightValueBits;
    static constexpr uint64_t kTightEndMask = (uint64_t{1} << kTightEndBits) - 1;
    static constexpr uint64_t kTightValueMask = (uint64_t{1} << kTightValueBits) - 1;
    static constexpr uint64_t kTightTypeMask = (uint64_t{1} << kTightTypeBits) - 1;
    // A tight cell's start: the end before it plus a gap up to kTightLongestGap, or this code.
    static constexpr uint64_t kTightSharedStart = (uint64_t{1} << kTightStartBits) - 1;
    static constexpr uint64_t kTightLongestGap = kTightSharedStart - 1;
    struct Cell {
        int type;
        int value;
        uint64_t span;  // the start in the low kStartBits, the length above (kWide: kept beside)
    };
    static_assert(sizeof(Cell) == 16);
    static constexpr int kStartBits = 40;
    static constexpr uint64_t kStartMask = (uint64_t{1} << kStartBits) - 1;
    static constexpr uint64_t kWide = (uint64_t{1} << (64 - kStartBits)) - 1;  // the length that means "kept beside"

public:
    // The items by value, in order.
    using Iterator = IndexIterator<ResultTimeline, ResultItem>;

    // Keeps the timeline gap-free from position 0: an item ending before the last end is dropped,
    // a gap before the item is filled with an idle item, an overlapping start is moved to the last
    // end (an item ending exactly there becomes an empty item at the last end).
    void Append(int type, int value, LONGLONG start, LONGLONG end)
    {
        // Here, not in a call: decoders append every item they find.
        const LONGLONG lastEnd = LastEnd();
        if (end < lastEnd) return;  // wholly behind what is already decoded
        if (start > lastEnd) Put(kIdleItemType, 0, lastEnd, start);
        Put(type, value, start < lastEnd ? lastEnd : start, end);
    }
    // A plain push, for items that lie inside an item appended before (fields of a frame).
    void Push(const ResultItem& item) { Put(item.type, item.value, item.start, item.end); }
    // The same for `count` items in order, in one loop (a frame's fields at once).
    void Push(const ResultItem* items, std::size_t count);
    // Index of the last item starting at or before position; 0 when empty or before the first.
    std::size_t FindAt(LONGLONG position) const;
    // Removes and returns the last item (an empty item at 0 when there is none).
    ResultItem TakeLast();

    void Clear()
    {
        m_tight.clear();
        m_cells.clear();
        m_wide.clear();
        m_isTight = true;
        m_firstStart = 0;
        m_lastEnd = 0;
    }
    bool IsEmpty() const { return Size() == 0; }
    std::size_t Size() const { return m_isTight ? m_tight.size() : m_cells.size(); }
    ResultItem operator[](std::size_t index) const
    {
        if (m_isTight) return Tight(index);
        const Cell& cell = m_cells[index];
        const uint64_t length = cell.span >> kStartBits;
        if (length == kWide) return Wide(index, cell);
        const auto start = static_cast<LONGLONG>(cell.span & kStartMask);
        return {cell.type, cell.value, start, start + static_cast<LONGLONG>(length)};
    }
    LONGLONG StartOf(std::size_t index) const
    {
        if (m_isTight) return TightStart(index);
        const Cell& cell = m_cells[index];
        if ((cell.span >> kStartBits) == kWide) return Wide(index, cell).start;
        return static_cast<LONGLONG>(cell.span & kStartMask);
    }
    // A decoder that reads its own items back may correct an item's value.
    void SetValue(std::size_t index, int value);
    ResultItem Last() const { return (*this)[Size() - 1]; }
    LONGLONG LastEnd() const { return m_lastEnd; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, Size()}; }
    void Reserve(std::size_t count) { m_isTight ? m_tight.reserve(count) : m_cells.reserve(count); }

private:
    struct WideItem {
        std::size_t index;
        LONGLONG start, end;
    };
    static bool FitsTight(int type, int value, LONGLONG end)
    {
        return static_cast<uint64_t>(type) <= kTightTypeMask && static_cast<uint64_t>(value) <= kTightValueMask &&
               static_cast<uint64_t>(end) <= kTightEndMask;
    }
    static uint64_t TightCell(int type, int value, uint64_t startCode, LONGLONG end)
    {
        return static_cast<uint64_t>(type) << kTightTypeShift | static_cast<uint64_t>(value) << kTightValueShift |
               startCode << kTightEndBits | static_cast<uint64_t>(end);
    }
    // The tight cell of an item starting a little after lastEnd; false when the item is not one.
    static bool TightCellAfter(LONGLONG lastEnd, int type, int value, LONGLONG start, LONGLONG end, uint64_t* cell)
    {
        const uint64_t gap = static_cast<uint64_t>(start) - static_cast<uint64_t>(lastEnd);
        if (!FitsTight(type, value, end) || gap > kTightLongestGap) return false;
        *cell = TightCell(type, value, gap, end);
        return true;
    }
    static int TightType(uint64_t cell) { return static_cast<int>(cell >> kTightTypeShift); }
    static int TightValue(uint64_t cell) { return static_cast<int>(cell >> kTightValueShift & kTightValueMask); }
    static uint64_t TightStartCode(uint64_t cell) { return cell >> kTightEndBits & kTightSharedStart; }
    LONGLONG TightEnd(std::size_t index) const { return static_cast<LONGLONG>(m_tight[index] & kTightEndMask); }
    // The start of a cell whose start follows the end before it.
    LONGLONG TightStartAfterGap(std::size_t index) const
    {
        const auto gap = static_cast<LONGLONG>(TightStartCode(m_tight[index]));
        return (index > 0 ? TightEnd(index - 1) : m_firstStart) + gap;
    }
    LONGLONG TightStart(std::size_t index) const
    {
        if (TightStartCode(m_tight[index]) == kTightSharedStart) return TightStartAfterGap(index - 1);
        return TightStartAfterGap(index);
    }
    ResultItem Tight(std::size_t index) const
    {
        const uint64_t cell = m_tight[index];
        return {TightType(cell), TightValue(cell), TightStart(index), static_cast<LONGLONG>(cell & kTightEndMask)};
    }
    void Put(int type, int value, LONGLONG start, LONGLONG end)
    {
        if (m_isTight) {
            // The common item: a little after the end before it (the first item: after 0, where
            // the first start counts from until it is set).
            uint64_t cell = 0;
            if (TightCellAfter(m_lastEnd, type, value, start, end, &cell)) {
                m_tight.push_back(cell);
                m_lastEnd = end;
                return;
            }
            if (PutTightApart(type, value, start, end)) return;
            Widen();
        }
        // A negative start or an end before the start wraps round to a number far too large.
        const uint64_t length = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
        if (static_cast<uint64_t>(start) > kStartMask || length >= kWide)
            PutWide(type, value, start, end);
        else
            m_cells.push_back({type, value, static_cast<uint64_t>(start) | length << kStartBits});
        m_lastEnd = end;
    }
    void PutTight(int type, int value, uint64_t startCode, LONGLONG end)
    {
        m_tight.push_back(TightCell(type, value, startCode, end));
        m_lastEnd = end;
    }
    // A tight cell for the first item further from 0, or one starting where the item before
    // started; false when the item does not fit one.
    bool PutTightApart(int type, int value, LONGLONG start, LONGLONG end);
    // Pushes the items up to the first that is not a little after the one before it (or does not
    // fit a tight cell) into tight cells: how many.
    std::size_t PushTightRun(const ResultItem* items, std::size_t count);
    // From tight cells to those of 16 bytes, for an item that does not fit a tight one.
    void Widen();
    void PutWide(int type, int value, LONGLONG start, LONGLONG end);
    ResultItem Wide(std::size_t index, const Cell& cell) const;

    bool m_isTight = true;
    vyn::GrowingArray<uint64_t> m_tight;  // while m_isTight
    LONGLONG m_firstStart = 0;            // where the first tight cell's start counts from
    vyn::GrowingArray<Cell> m_cells;      // once not
    std::vector<WideItem> m_wide;         // the items that do not fit a cell, in index order
    LONGLONG m_lastEnd = 0;               // the last item's end (0 when there is none), asked at every append
};
