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
    // first field after the frame), and has a small type and an end below 2^32, an item is kept
    // tight, in six bytes (TightItem): type, value, how its start follows, and its end as two
    // bytes from the end of the first item of its block of kBlock items (a block whose items lie
    // further apart keeps four-byte ends beside). A value outside 0..0xFFFE is kept beside, in
    // order, found from the block's first such value. The first item that does not fit
    // turns the timeline into cells of 16 bytes: its start in 40 bits and its length in 24. The
    // few that do not fit those (a long idle stretch, a start from 2^40 on, an end before the
    // start) are kept whole beside the cells. An item starting where the one before started is
    // tight only when that one's start follows the end before it, so a start is found at most two
    // items back.
    struct TightItem {
        uint16_t value;  // kBigValue: kept beside
        uint8_t type;
        uint8_t startCode;  // the end before it plus a gap up to kTightLongestGap, or kTightSharedStart
        int16_t end;        // from its block's base (a block that keeps whole ends: unused)
    };
    static_assert(sizeof(TightItem) == 6);
    static constexpr uint64_t kTightTypeMask = 0xFF;
    static constexpr uint64_t kTightEndMask = 0xFFFFFFFF;
    static constexpr uint32_t kBigValue = 0xFFFF;
    static constexpr uint32_t kTightSharedStart = 0xFF;
    static constexpr uint64_t kTightLongestGap = kTightSharedStart - 1;
    static constexpr std::size_t kBlock = 64;  // tight items a block
    static constexpr uint32_t kNarrow = ~uint32_t{0};
    struct Block {
        uint32_t base;      // the end of the block's first item; the others' ends as two bytes from it
        uint32_t wideEnds;  // kNarrow, or where in m_wideEnds the block's ends are kept whole
        uint32_t firstBig;  // where in m_bigValues the block's first value kept beside is
    };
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
        m_blocks.clear();
        m_wideEnds.clear();
        m_bigValues.clear();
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
    void Reserve(std::size_t count)
    {
        if (m_isTight) {
            m_tight.reserve(count);
        } else {
            m_cells.reserve(count);
        }
    }

private:
    struct WideItem {
        std::size_t index;
        LONGLONG start, end;
    };
    static bool FitsTight(int type, LONGLONG end)
    {
        return static_cast<uint64_t>(type) <= kTightTypeMask && static_cast<uint64_t>(end) <= kTightEndMask;
    }
    // A tight item but its end.
    static TightItem Head(int type, int value, uint32_t startCode)
    {
        const auto field = static_cast<uint32_t>(value) < kBigValue ? static_cast<uint32_t>(value) : kBigValue;
        return {static_cast<uint16_t>(field), static_cast<uint8_t>(type), static_cast<uint8_t>(startCode), 0};
    }
    // The head of an item starting a little after lastEnd; false when the item is not one.
    static bool TightHeadAfter(LONGLONG lastEnd, int type, int value, LONGLONG start, LONGLONG end, TightItem* head)
    {
        const uint64_t gap = static_cast<uint64_t>(start) - static_cast<uint64_t>(lastEnd);
        if (!FitsTight(type, end) || gap > kTightLongestGap) return false;
        *head = Head(type, value, static_cast<uint32_t>(gap));
        return true;
    }
    static int HeadType(const TightItem& head) { return head.type; }
    static uint32_t HeadValueField(const TightItem& head) { return head.value; }
    static uint32_t HeadStartCode(const TightItem& head) { return head.startCode; }
    LONGLONG TightEnd(std::size_t index) const
    {
        const Block& block = m_blocks[index / kBlock];
        if (block.wideEnds != kNarrow) return m_wideEnds[block.wideEnds + index % kBlock];
        return static_cast<LONGLONG>(block.base) + m_tight[index].end;
    }
    int TightValue(std::size_t index) const
    {
        const uint32_t field = HeadValueField(m_tight[index]);
        return field == kBigValue ? m_bigValues[BigValueOf(index)] : static_cast<int>(field);
    }
    // Where in m_bigValues the value of item `index` (one kept beside) is.
    std::size_t BigValueOf(std::size_t index) const;
    // The start of an item whose start follows the end before it.
    LONGLONG TightStartAfterGap(std::size_t index) const
    {
        const auto gap = static_cast<LONGLONG>(HeadStartCode(m_tight[index]));
        return (index > 0 ? TightEnd(index - 1) : m_firstStart) + gap;
    }
    LONGLONG TightStart(std::size_t index) const
    {
        if (HeadStartCode(m_tight[index]) == kTightSharedStart) return TightStartAfterGap(index - 1);
        return TightStartAfterGap(index);
    }
    ResultItem Tight(std::size_t index) const
    {
        return {HeadType(m_tight[index]), TightValue(index), TightStart(index), TightEnd(index)};
    }
    // Adds a tight item: its head, end and value (kept beside where the head says so). Asked for
    // every item a decoder finds: the common item (within its block, a small value, an end two
    // bytes from the block's base) is stored here, anything else out of line, so this path saves
    // few registers.
    void PutTight(TightItem head, LONGLONG end, int value)
    {
        const std::size_t index = m_tight.size();
        if (index % kBlock != 0 && HeadValueField(head) != kBigValue) {
            if (NarrowEnd(m_blocks[m_blocks.size() - 1], end, &head.end)) {
                m_tight.push_back(head);
                return;
            }
        }
        PutTightApartFromBlock(head, end, value);
    }
    // The end as two bytes from the block's base, when the block keeps its ends so and it fits.
    static bool NarrowEnd(const Block& block, LONGLONG end, int16_t* offset)
    {
        const LONGLONG fromBase = end - static_cast<LONGLONG>(block.base);
        if (block.wideEnds != kNarrow || fromBase < INT16_MIN || fromBase > INT16_MAX) return false;
        *offset = static_cast<int16_t>(fromBase);
        return true;
    }
    // PutTight's for an item that starts a block, has its value kept beside or its end kept whole.
    void PutTightApartFromBlock(TightItem head, LONGLONG end, int value);
    // The end of the item about to be added to the last block, whose ends are (or now become)
    // kept whole.
    void PutWideEnd(LONGLONG end);
    void Put(int type, int value, LONGLONG start, LONGLONG end)
    {
        if (m_isTight) {
            // The common item: a little after the end before it (the first item: after 0, where
            // the first start counts from until it is set).
            TightItem head{};
            if (TightHeadAfter(m_lastEnd, type, value, start, end, &head)) {
                PutTight(head, end, value);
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
    // A tight item for the first item further from 0, or one starting where the item before
    // started; false when the item does not fit one.
    bool PutTightApart(int type, int value, LONGLONG start, LONGLONG end);
    // Pushes the items up to the first that is not a little after the one before it (or does not
    // fit a tight item) as tight items: how many.
    std::size_t PushTightRun(const ResultItem* items, std::size_t count);
    // From tight items to cells of 16 bytes, for an item that does not fit a tight one.
    void Widen();
    void PutWide(int type, int value, LONGLONG start, LONGLONG end);
    ResultItem Wide(std::size_t index, const Cell& cell) const;

    bool m_isTight = true;
    // While m_isTight: the items, per block of kBlock items its Block, the whole ends of the
    // blocks that keep them, the values kept beside.
    vyn::GrowingArray<TightItem> m_tight;
    vyn::GrowingArray<Block> m_blocks;
    vyn::GrowingArray<uint32_t> m_wideEnds;
    vyn::GrowingArray<int> m_bigValues;
    LONGLONG m_firstStart = 0;        // where the first tight item's start counts from
    vyn::GrowingArray<Cell> m_cells;  // once not
    std::vector<WideItem> m_wide;     // the items that do not fit a cell, in index order
    LONGLONG m_lastEnd = 0;           // the last item's end (0 when there is none), asked at every append
};
