/*
 * Packs decoded items and reads them back by index, by position or in runs. Items are held either
 * in tight blocks of 16-bit words, with starts relative to the previous end and ends relative to
 * the block's base, or in cells holding start and length. Adding tries the tight form first; an
 * item it cannot hold turns the whole timeline into cells. Values and ends too large for their
 * fields go to side arrays in item order, so adding and removing work at the end only. The reader
 * carries the previous start and end along, which spares it a lookup for each item.
 */
#include "framework/ResultTimeline.h"

#include <algorithm>

std::size_t ResultTimeline::FindAt(LONGLONG position) const
{
    // Binary search over [lo, hi): lo always starts at or before the position (or is 0).
    std::size_t lo = 0;
    std::size_t hi = Size();
    // Ends with one candidate left. An empty timeline skips the loop and gives 0; among items with
    // equal starts the last one wins, because an equal start moves lo.
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (StartOf(mid) <= position)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Undoes the last add in whichever form is in use, including what that item put in the side
// arrays, then rebuilds the state the next add relies on.
ResultItem ResultTimeline::TakeLast()
{
    if (IsEmpty()) return {};
    const ResultItem last = Last();
    const std::size_t index = m_count - 1;
    if (m_isTight) {
        if (HeadValueField(HeadAt(index)) == kBigValue) m_bigValues.pop_back();
        if (index % kBlock == 0) {  // the block's last item: its room goes with it
            const Block& block = m_blocks[m_blocks.size() - 1];
            if (block.wideEnds != kNarrow) m_wideEnds.Shrink(kBlock);
            m_heads.Shrink(m_heads.size() - HeadsOf(block));
            m_blocks.pop_back();
        }
        if (index == 0) m_firstStart = 0;
    } else {
        // Wide entries are in item order, so only the last one can belong to the item being
        // removed.
        if (!m_wide.empty() && m_wide.back().index == index) m_wide.pop_back();
        m_cells.pop_back();
    }
    // Lowered before the lines below, which must see the new last item, not the removed one.
    m_count = index;
    m_lastEnd = IsEmpty() ? 0 : Last().end;
    if (m_isTight && index > 0) m_sharedStart = SharedStartAfter(HeadStartCode(HeadAt(index - 1)), StartOf(index - 1));
    OpenRoom();
    return last;
}

void ResultTimeline::SetValue(std::size_t index, int value)
{
    if (m_isTight) {
        TightItem head = HeadAt(index);
        // An item whose value is already kept beside stays so even when the new value is small.
        // Its marker and its entry must remain paired, or every later lookup in m_bigValues would
        // shift.
        if (HeadValueField(head) == kBigValue) {
            m_bigValues[BigValueOf(index)] = value;
            return;
        }
        const Block& block = m_blocks[index / kBlock];
        const bool compact = IsCompact(block);
        // The cast makes a negative value a very large one, so it fails this test and goes to the
        // cells.
        if (static_cast<uint32_t>(value) < (compact ? kCompactValues : kBigValue)) {
            head.value = static_cast<uint16_t>(value);
            StoreHead(&m_heads[HeadsOf(block)], compact, index % kBlock, head);
            return;
        }
        Widen();  // a value kept beside, or a block turned tight, would have to go between others
    }
    m_cells[index].value = value;
}

// Finds an entry by counting markers before the item in its block: with firstBig 7 and two marked
// items ahead, the result is 9. For an unmarked item this is where the next marked one's entry
// lies, which the reader uses as its starting point.
std::size_t ResultTimeline::BigValueOf(std::size_t index) const
{
    const Block& block = m_blocks[index / kBlock];
    std::size_t at = block.firstBig;
    if (IsCompact(block)) return at;  // it keeps none beside
    const uint16_t* words = m_heads.data() + HeadsOf(block);
    for (std::size_t k = 0; k < index % kBlock; ++k)
        at += HeadValueField(HeadIn(words, false, k)) == kBigValue ? 1 : 0;
    return at;
}

void ResultTimeline::PutApart(int type, int value, LONGLONG start, LONGLONG end)
{
    if (m_isTight) {
        if (PutTightApart(type, value, start, end)) {
            OpenRoom();
            return;
        }
        Widen();
    }
    PutCell(type, value, start, end);
    // Counted here and not in PutCell, because Widen replays items through PutCell while m_count
    // bounds its loop.
    ++m_count;
}

// Returns false before anything is stored, so the caller can still widen from an intact tight
// form.
bool ResultTimeline::PutTightApart(int type, int value, LONGLONG start, LONGLONG end)
{
    if (!FitsTight(type, end)) return false;
    // A little after the end before it (the first item: after 0, where the first start counts
    // from until it is set), else the first item further from 0, else one starting where the item
    // before started: a start two items back at most, so that one must start after the end before
    // it.
    const uint64_t gap = static_cast<uint64_t>(start) - static_cast<uint64_t>(m_lastEnd);
    uint32_t startCode = 0;
    // The gap is unsigned: after an end of 100, a start of 103 gives code 3, while a start of 98
    // wraps to a huge number and fails the test.
    if (gap <= kTightLongestGap) {
        startCode = static_cast<uint32_t>(gap);
    } else if (m_count == 0) {
        // The code stays 0 and the start itself is kept here, since the reader counts the first
        // item's start from m_firstStart.
        m_firstStart = start;
    } else {
        const std::size_t last = m_count - 1;
        if (start != TightStart(last) || HeadStartCode(HeadAt(last)) == kTightSharedStart) return false;
        startCode = kTightSharedStart;
    }
    PutTight(Head(type, value, startCode), end, value);
    m_lastEnd = end;
    m_sharedStart = SharedStartAfter(startCode, start);
    return true;
}

void ResultTimeline::PutTight(TightItem head, LONGLONG end, int value)
{
    const std::size_t index = m_count;
    if (index % kBlock == 0) {
        // The first item's end becomes the block's base, and later ends are kept as signed
        // distances from it: with base 50000, an end of 50300 is stored as 300.
        StartBlock(end, FitsCompact(head));
    } else if (IsCompact(m_blocks[m_blocks.size() - 1]) && !FitsCompact(head)) {
        Loosen();
    }
    // Fetched only after the block has been started or loosened, because both steps change which
    // block is last or how it is laid out.
    Block& block = m_blocks[m_blocks.size() - 1];
    if (!NarrowEnd(block, end, &head.end)) PutWideEnd(end);
    if (HeadValueField(head) == kBigValue) m_bigValues.push_back(value);
    StoreHead(&m_heads[HeadsOf(block)], IsCompact(block), index % kBlock, head);
    m_count = index + 1;
}

void ResultTimeline::StartBlock(LONGLONG end, bool compactFirst)
{
    const std::size_t before = m_blocks.size();
    // After a tight block, compact is tried again only at block numbers divisible by
    // kCompactRetry, so items that keep outgrowing it do not cost a Loosen in each block.
    const bool compact =
        compactFirst && (before == 0 || IsCompact(m_blocks[before - 1]) || before % kCompactRetry == 0);
    // Taken before the room is extended, so it marks where the new block begins. Each block takes
    // a multiple of kBlock words, so the division loses nothing.
    const auto heads = static_cast<uint32_t>(m_heads.size() / kBlock << 1);
    m_heads.Extend(kBlock * (compact ? kCompactWords : kTightWords));
    m_blocks.push_back({static_cast<uint32_t>(end), kNarrow, static_cast<uint32_t>(m_bigValues.size()),
                        compact ? heads | kCompactBlock : heads});
}

void ResultTimeline::Loosen()
{
    // The block is the last in m_heads: its room grows to a tight block's, and its items are
    // read out before they are written back wider.
    Block& block = m_blocks[m_blocks.size() - 1];
    // The item that forced this is not counted yet, so these are just the items already stored in
    // the block.
    const std::size_t count = m_count % kBlock;
    TightItem heads[kBlock];
    for (std::size_t k = 0; k < count; ++k)
        heads[k] = HeadIn(m_heads.data() + HeadsOf(block), true, k);
    m_heads.Extend(kBlock * (kTightWords - kCompactWords));
    block.heads &= ~kCompactBlock;
    for (std::size_t k = 0; k < count; ++k)
        StoreHead(&m_heads[HeadsOf(block)], false, k, heads[k]);
}

// The first end out of 16-bit reach moves the whole block to 32-bit ends, so a block never mixes
// the two.
void ResultTimeline::PutWideEnd(LONGLONG end)
{
    const std::size_t index = m_count;
    Block& block = m_blocks[m_blocks.size() - 1];
    if (block.wideEnds == kNarrow) {
        const std::size_t first = index - index % kBlock;
        const auto wide = static_cast<uint32_t>(m_wideEnds.size());
        uint32_t* ends = m_wideEnds.Extend(kBlock);
        // Copies the earlier ends while the block is still marked narrow; setting wideEnds before
        // this loop would point at room not yet filled.
        for (std::size_t k = first; k < index; ++k)
            ends[k - first] = static_cast<uint32_t>(TightEnd(k));
        block.wideEnds = wide;
    }
    m_wideEnds[block.wideEnds + index % kBlock] = static_cast<uint32_t>(end);
}

void ResultTimeline::OpenRoom()
{
    // A room end of 0 means no room, so each early return below leaves the room closed.
    m_roomEnd = 0;
    if (!m_isTight || m_count % kBlock == 0) return;  // cells, or a block to start
    const Block& block = m_blocks[m_blocks.size() - 1];
    if (block.wideEnds != kNarrow) return;
    // Only ends a tight item can hold (from 0 to kTightEndMask), as the out-of-line path tests.
    const auto base = static_cast<LONGLONG>(block.base);
    // The reach of a signed 16-bit distance, cut off at 0: base 40000 gives a low of 7232, base
    // 1000 gives 0.
    const LONGLONG low = std::max<LONGLONG>(0, base + INT16_MIN);
    const LONGLONG high = std::min<LONGLONG>(static_cast<LONGLONG>(kTightEndMask), base + INT16_MAX);
    m_narrowBase = base;
    m_narrowLow = low;
    m_narrowSpan = static_cast<uint64_t>(high - low);
    const bool compact = IsCompact(block);
    m_roomHeads = HeadsOf(block);
    m_roomCompact = compact;
    m_roomEnd = m_count - m_count % kBlock + kBlock;
}

void ResultTimeline::Widen()
{
    const LONGLONG lastEnd = m_lastEnd;
    m_isTight = false;
    m_roomEnd = 0;
    m_cells.clear();
    m_wide.clear();
    m_cells.reserve(m_count);
    // Tight reads the packed arrays, so they are cleared only after this loop.
    for (std::size_t index = 0; index < m_count; ++index) {
        const ResultItem item = Tight(index);
        PutCell(item.type, item.value, item.start, item.end);
    }
    m_heads.clear();
    m_blocks.clear();
    m_wideEnds.clear();
    m_bigValues.clear();
    // PutCell moves m_lastEnd with each replayed item, so the saved value is put back.
    m_lastEnd = lastEnd;
}

// Packs start and length into one 64-bit span: 100 to 130 becomes 100 in the low bits and 30 above
// them. A length field of kWide marks an item whose real positions are in m_wide.
void ResultTimeline::PutCell(int type, int value, LONGLONG start, LONGLONG end)
{
    // A negative start or an end before the start wraps round to a number far too large.
    const uint64_t length = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    if (static_cast<uint64_t>(start) > kStartMask || length >= kWide) {
        // Must come before the cell is pushed: m_cells.size() is then the index that cell will
        // get.
        m_wide.push_back({m_cells.size(), start, end});
        m_cells.push_back({type, value, kWide << kStartBits});
    } else {
        m_cells.push_back({type, value, static_cast<uint64_t>(start) | length << kStartBits});
    }
    m_lastEnd = end;
}

// Valid only for a cell marked kWide; for another cell WideAt gives a later item's entry or the
// end of the list.
ResultItem ResultTimeline::Wide(std::size_t index, const Cell& cell) const
{
    const WideItem* wide = WideAt(index);
    return {cell.type, cell.value, wide->start, wide->end};
}

ResultTimeline::Reader::Reader(const ResultTimeline& timeline, std::size_t from)
    : m_timeline(&timeline),
      m_isTight(timeline.m_isTight),
      m_index(std::min(from, timeline.Size())),
      m_size(timeline.Size())
{
    // At the end there may be no block or cell to look at, as in an empty timeline.
    if (m_index == m_size) return;
    if (!m_isTight) {
        m_nextWide = static_cast<std::size_t>(timeline.WideAt(m_index) - timeline.m_wide.data());
        return;
    }
    EnterBlock();
    // Starting midway needs the previous item's start and end, since tight starts are relative to
    // them.
    if (m_index > 0) {
        m_lastStart = timeline.TightStart(m_index - 1);
        m_lastEnd = timeline.TightEnd(m_index - 1);
    } else {
        m_lastEnd = timeline.m_firstStart;
    }
    m_nextBig = timeline.BigValueOf(m_index);
}

// The binary search relies on entries being added in item order. Without an entry at or after
// index it gives one past the last.
const ResultTimeline::WideItem* ResultTimeline::WideAt(std::size_t index) const
{
    const auto at = std::lower_bound(m_wide.begin(), m_wide.end(), index,
                                     [](const WideItem& item, std::size_t wanted) { return item.index < wanted; });
    return m_wide.data() + (at - m_wide.begin());
}

std::size_t ResultTimeline::Reader::Read(ResultItem* items, std::size_t most)
{
    const std::size_t count = std::min(most, m_size - m_index);
    if (count == 0) return 0;
    // A tight run stops at the block's end, because base and layout may change there: two items
    // before it, a request for ten gives at most two.
    return m_isTight ? ReadTight(items, std::min(count, kBlock - m_index % kBlock)) : ReadCells(items, count);
}

std::size_t ResultTimeline::Reader::ReadTight(ResultItem* items, std::size_t count)
{
    const std::size_t inBlock = m_index % kBlock;
    // A run that begins inside a block uses what the constructor or an earlier run entered.
    if (inBlock == 0) EnterBlock();
    return m_compact ? ReadHeads<true>(items, count, inBlock) : ReadHeads<false>(items, count, inBlock);
}

// Built once per layout, so the layout is not tested for each item. The running state is kept in
// locals and written back after the loop for the next run.
template <bool compact>
std::size_t ResultTimeline::Reader::ReadHeads(ResultItem* items, std::size_t count, std::size_t inBlock)
{
    const uint32_t* wideEnds = m_wideEnds != nullptr ? m_wideEnds + inBlock : nullptr;
    const int* bigValues = m_timeline->m_bigValues.data() + m_nextBig;
    LONGLONG lastStart = m_lastStart;
    LONGLONG lastEnd = m_lastEnd;
    for (std::size_t k = 0; k < count; ++k) {
        const uint16_t* head = m_heads + (compact ? kCompactWords : kTightWords) * (inBlock + k);
        // The cast restores the sign: a stored 0xFFFE is -2, so base 1000 gives an end of 998.
        const LONGLONG end = wideEnds != nullptr ? wideEnds[k] : m_base + static_cast<int16_t>(head[compact ? 1 : 2]);
        int type = 0;
        int value = 0;
        LONGLONG start = 0;
        if constexpr (compact) {  // the fields out of the code straight (none kept beside)
            const uint32_t code = head[0];
            const uint32_t startCode = code >> kCompactStartShift;
            type = static_cast<int>(code >> kCompactTypeShift & kCompactTypeMask);
            value = static_cast<int>(code & (kCompactValues - 1));
            // With a last end of 200, code 5 gives a start of 205; the shared code repeats the
            // previous item's start.
            start = startCode == kCompactSharedStart ? lastStart : lastEnd + startCode;
        } else {
            const uint32_t startCode = head[1] >> kStartCodeShift;
            type = static_cast<int>(head[1] & kTightTypeMask);
            // Only a marked item moves the pointer, which keeps entries and markers in step.
            value = head[0] == kBigValue ? *bigValues++ : head[0];
            start = startCode == kTightSharedStart ? lastStart : lastEnd + startCode;
        }
        items[k] = {type, value, start, end};
        lastStart = start;
        lastEnd = end;
    }
    m_lastStart = lastStart;
    m_lastEnd = lastEnd;
    m_nextBig = static_cast<std::size_t>(bigValues - m_timeline->m_bigValues.data());
    m_index += count;
    return count;
}

std::size_t ResultTimeline::Reader::ReadCells(ResultItem* items, std::size_t count)
{
    const Cell* cells = &m_timeline->m_cells[m_index];
    for (std::size_t k = 0; k < count; ++k) {
        const Cell& cell = cells[k];
        const uint64_t length = cell.span >> kStartBits;
        if (length == kWide) {
            // Wide entries are met in item order, so stepping an index replaces the search WideAt
            // makes.
            const WideItem& wide = m_timeline->m_wide[m_nextWide++];
            items[k] = {cell.type, cell.value, wide.start, wide.end};
        } else {
            const auto start = static_cast<LONGLONG>(cell.span & kStartMask);
            items[k] = {cell.type, cell.value, start, start + static_cast<LONGLONG>(length)};
        }
    }
    m_index += count;
    return count;
}

void ResultTimeline::Reader::EnterBlock()
{
    const Block& block = m_timeline->m_blocks[m_index / kBlock];
    m_base = block.base;
    m_heads = m_timeline->m_heads.data() + HeadsOf(block);
    m_compact = IsCompact(block);
    // Null tells ReadHeads to compute ends from the base.
    m_wideEnds = block.wideEnds == kNarrow ? nullptr : &m_timeline->m_wideEnds[block.wideEnds];
}
