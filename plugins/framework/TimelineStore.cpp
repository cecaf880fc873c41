#include "framework/TimelineStore.h"

#include <algorithm>

void TimelineStore::Push(const ResultItem* items, std::size_t count)
{
    // Runs in the room of a block, and Put for the item that ends a run (it starts a block, or is
    // not a common item).
    for (std::size_t k = 0; k < count; ++k) {
        k += m_roomCompact ? PutRunInRoom<true>(items + k, count - k) : PutRunInRoom<false>(items + k, count - k);
        if (k < count) Put(items[k].type, items[k].value, items[k].start, items[k].end);
    }
}

template <bool compact>
std::size_t TimelineStore::PutRunInRoom(const ResultItem* items, std::size_t count)
{
    const std::size_t begin = m_count;
    if (begin >= m_roomEnd) return 0;
    const std::size_t most = std::min(count, m_roomEnd - begin);
    RoomWriter<compact> room(*this, begin);
    std::size_t put = 0;
    while (put < most && room.template Put<true>(items[put]))
        ++put;
    room.Close(this, begin + put);
    return put;
}

std::size_t TimelineStore::FindAt(LONGLONG position) const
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

ResultItem TimelineStore::TakeLast()
{
    if (IsEmpty()) return {};
    const ResultItem last = Last();
    const std::size_t index = m_count - 1;
    if (m_isTight) {
        // Marked while ShortsOfLast tells: ReopenLastBlock finds its short idles by the mark.
        if (ShortsOfLast() != 0) m_blocks[m_blocks.size() - 1].heads |= kShortIdles;
        if (HeadValueField(HeadAt(index)) == kBigValue) m_bigValues.pop_back();
        if (index % kBlock == 0) {  // the block's last item: its room goes with it
            const Block& block = m_blocks[m_blocks.size() - 1];
            if (block.wideEnds != kNarrow) m_wideEnds.Shrink(kBlock);
            m_heads.Shrink(m_heads.size() - HeadsOf(block));
            m_blocks.pop_back();
            m_lastShortIdles = m_blocks.empty() ? 0 : m_blocks[m_blocks.size() - 1].shortIdleMap;
        }
        if (index == 0) m_firstStart = 0;
    } else {
        if (!m_wide.empty() && m_wide.back().index == index) m_wide.pop_back();
        m_cells.pop_back();
    }
    m_count = index;
    m_lastEnd = IsEmpty() ? 0 : Last().end;
    if (m_isTight) ReopenLastBlock();
    if (m_isTight && index > 0) m_sharedStart = SharedStartAfter(HeadStartCode(HeadAt(index - 1)), StartOf(index - 1));
    OpenRoom();
    return last;
}

void TimelineStore::SetValue(std::size_t index, int value)
{
    if (m_isTight) {
        TightItem head = HeadAt(index);
        if (HeadValueField(head) == kBigValue) {
            m_bigValues[BigValueOf(index)] = value;
            return;
        }
        const bool compact = IsCompact(m_blocks[index / kBlock]);
        uint16_t* at = &m_heads[WordOf(index)];
        if (compact && IsShortIdle(*at)) {
            if (value == 0) return;
        } else if (static_cast<uint32_t>(value) < (compact ? kCompactValues : kBigValue)) {
            head.value = static_cast<uint16_t>(value);
            StoreHead(at, compact, head);
            return;
        }
        // A value kept beside, a block turned tight or a short idle grown to two words would
        // have to go between others.
        Widen();
    }
    m_cells[index].value = value;
}

std::size_t TimelineStore::BigValueOf(std::size_t index) const
{
    const Block& block = m_blocks[index / kBlock];
    std::size_t at = block.firstBig;
    if (IsCompact(block)) return at;  // it keeps none beside
    const uint16_t* words = m_heads.data() + HeadsOf(block);
    for (std::size_t k = 0; k < index % kBlock; ++k)
        at += HeadValueField(HeadIn(words, false, k)) == kBigValue ? 1 : 0;
    return at;
}

void TimelineStore::PutApart(int type, int value, LONGLONG start, LONGLONG end)
{
    // A block filled through its room is most often followed by the next one.
    if (m_count == m_roomEnd && m_count != 0)
        return m_roomCompact ? StartRoom<true>(type, value, start, end) : StartRoom<false>(type, value, start, end);
    PutAnyApart(type, value, start, end);
}

void TimelineStore::PutAnyApart(int type, int value, LONGLONG start, LONGLONG end)
{
    if (m_isTight) {
        if (PutTightApart(type, value, start, end)) {
            OpenRoom();
            return;
        }
        Widen();
    }
    PutCell(type, value, start, end);
    ++m_count;
}

template <bool compact>
void TimelineStore::StartRoom(int type, int value, LONGLONG start, LONGLONG end)
{
    // After a tight block the next is tight but now and then (StartBlock tells), left to PutTight.
    using Limits = RoomLimits<compact>;
    if (static_cast<uint32_t>(type) > Limits::kTypes || static_cast<uint32_t>(value) >= Limits::kValues ||
        static_cast<uint64_t>(end) > kTightEndMask || m_heads.size() > kMostHeadWords ||
        (!compact && m_blocks.size() % kCompactRetry == 0))
        return PutAnyApart(type, value, start, end);
    // The start as PutCommon keeps it (the first start is set by then).
    const uint64_t gap = static_cast<uint64_t>(start) - static_cast<uint64_t>(m_lastEnd);
    uint32_t startCode = kTightSharedStart;
    if (gap <= Limits::kGaps)
        startCode = static_cast<uint32_t>(gap);
    else if (start != m_sharedStart)
        return PutAnyApart(type, value, start, end);
    const std::size_t index = m_count;
    StartBlock(end, compact);
    OpenRoomIn(m_blocks[m_blocks.size() - 1]);  // the room for the items after it
    PutInRoom<compact>(index, type, value, startCode, end, static_cast<uint64_t>(end - m_narrowLow));
    m_sharedStart = SharedStartAfter(startCode, start);
}

bool TimelineStore::PutTightApart(int type, int value, LONGLONG start, LONGLONG end)
{
    if (!FitsTight(type, end) || (m_count % kBlock == 0 && m_heads.size() > kMostHeadWords)) return false;
    // A little after the end before it (the first item: after 0, where the first start counts
    // from until it is set), else the first item further from 0, else one starting where the item
    // before started: a start two items back at most, so that one must start after the end before
    // it.
    const uint64_t gap = static_cast<uint64_t>(start) - static_cast<uint64_t>(m_lastEnd);
    uint32_t startCode = 0;
    if (gap <= kTightLongestGap) {
        startCode = static_cast<uint32_t>(gap);
    } else if (m_count == 0) {
        m_firstStart = start;
    } else {
        // The start the last item's may be shared: none after a shared start (the last end then).
        if (start != m_sharedStart) return false;
        startCode = kTightSharedStart;
    }
    PutTight(Head(type, value, startCode), end, value);
    m_lastEnd = end;
    m_sharedStart = SharedStartAfter(startCode, start);
    return true;
}

void TimelineStore::PutTight(TightItem head, LONGLONG end, int value)
{
    const std::size_t index = m_count;
    if (index % kBlock == 0) {
        StartBlock(end, FitsCompact(head));
    } else if (IsCompact(m_blocks[m_blocks.size() - 1]) && !FitsCompact(head)) {
        Loosen();
    }
    Block& block = m_blocks[m_blocks.size() - 1];
    if (!NarrowEnd(block, end, &head.end)) PutWideEnd(end);
    if (HeadValueField(head) == kBigValue) m_bigValues.push_back(value);
    StoreHead(&m_heads[m_headBase + WordsOf(block) * index], IsCompact(block), head);
    m_count = index + 1;
}

// Inline in both of its callers: StartRoom's knows the form of the block before.
[[gnu::always_inline]] inline void TimelineStore::StartBlock(LONGLONG end, bool compactFirst)
{
    const std::size_t before = m_blocks.size();
    bool compact = compactFirst;
    if (before > 0) {
        Block& last = m_blocks[before - 1];
        // Its room ends m_heads; its items, all in, end where the next would go.
        const std::size_t shorts = m_heads.size() - (m_headBase + WordsOf(last) * m_count);
        last.shortIdleMap = m_lastShortIdles;
        m_lastShortIdles = 0;
        if (shorts != 0) {  // the room its short idles left
            last.heads |= kShortIdles;
            m_heads.Shrink(shorts / kHeadsUnit * kHeadsUnit);
        }
        compact = compactFirst && (IsCompact(last) || before % kCompactRetry == 0);
    }
    const std::size_t first = m_heads.size() / kHeadsUnit * kHeadsUnit;
    const std::size_t words = compact ? kCompactWords : kTightWords;
    m_heads.Extend(kBlock * words);
    const auto heads = static_cast<uint32_t>(first / kHeadsUnit << kHeadsShift);
    m_blocks.push_back({static_cast<uint32_t>(std::clamp(end, kLowestBase, kHighestBase)), kNarrow,
                        static_cast<uint32_t>(m_bigValues.size()), compact ? heads | kCompactBlock : heads, 0});
    m_headBase = first - words * m_count;
}

void TimelineStore::Loosen()
{
    // The block is the last in m_heads: its room grows to a tight block's, and its items are
    // read out before they are written back wider (a short idle with its end from the block's
    // base, which it was put to fit).
    Block& block = m_blocks[m_blocks.size() - 1];
    const std::size_t count = m_count % kBlock;
    TightItem heads[kBlock];
    const uint16_t* words = m_heads.data() + HeadsOf(block);
    LONGLONG end = 0;  // of the item before, while the block keeps its ends narrow
    for (std::size_t k = 0; k < count; ++k) {
        heads[k] = CompactHead(words);
        if (IsShortIdle(words[0])) {
            end += ShortIdleLength(words[0]);
            heads[k].end = static_cast<int16_t>(end - static_cast<LONGLONG>(block.base));
            words += 1;
        } else {
            end = static_cast<LONGLONG>(block.base) + heads[k].end;
            words += kCompactWords;
        }
    }
    m_heads.Extend(kBlock * (kTightWords - kCompactWords));
    block.heads &= ~(kCompactBlock | kShortIdles);
    m_lastShortIdles = 0;
    m_headBase = HeadsOf(block) - kTightWords * (m_count - count);
    for (std::size_t k = 0; k < count; ++k)
        StoreHead(&m_heads[HeadsOf(block) + kTightWords * k], false, heads[k]);
}

void TimelineStore::PutWideEnd(LONGLONG end)
{
    const std::size_t index = m_count;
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

void TimelineStore::OpenRoom()
{
    m_roomEnd = 0;
    if (!m_isTight || m_count % kBlock == 0) return;  // cells, or a block to start
    const Block& block = m_blocks[m_blocks.size() - 1];
    if (block.wideEnds != kNarrow) return;
    OpenRoomIn(block);
}

[[gnu::always_inline]] inline void TimelineStore::OpenRoomIn(const Block& block)
{
    // Only ends a tight item can hold (from 0 to kTightEndMask), as the out-of-line path tests:
    // the base lies far enough inside those.
    m_narrowLow = static_cast<LONGLONG>(block.base) + INT16_MIN;
    m_roomCompact = IsCompact(block);
    m_roomEnd = m_count - m_count % kBlock + kBlock;
}

void TimelineStore::Widen()
{
    const LONGLONG lastEnd = m_lastEnd;
    Reader reader(*this);
    m_isTight = false;
    m_roomEnd = 0;
    m_cells.clear();
    m_wide.clear();
    m_cells.reserve(m_count);
    ResultItem items[kBlock];
    for (std::size_t count = 0; (count = reader.Read(items, kBlock)) > 0;)
        for (std::size_t k = 0; k < count; ++k)
            PutCell(items[k].type, items[k].value, items[k].start, items[k].end);
    m_heads.clear();
    m_blocks.clear();
    m_wideEnds.clear();
    m_bigValues.clear();
    m_lastShortIdles = 0;
    m_lastEnd = lastEnd;
}

void TimelineStore::ReopenLastBlock()
{
    m_lastShortIdles = 0;
    if (m_blocks.empty()) return;
    const Block& block = m_blocks[m_blocks.size() - 1];
    const std::size_t inBlock = m_count - (m_blocks.size() - 1) * kBlock;  // a full block's too
    const std::size_t words = WordsOf(block);
    const std::size_t room = HeadsOf(block) + kBlock * words;
    if (m_heads.size() < room) m_heads.Extend(room - m_heads.size());
    m_lastShortIdles = HasShortIdles(block) ? WalkShortIdles(block, inBlock) : 0;
    m_headBase = HeadsOf(block) + WordIn(block, m_lastShortIdles, inBlock) - words * m_count;
}

uint64_t TimelineStore::WalkShortIdles(const Block& block, std::size_t count) const
{
    const uint16_t* words = m_heads.data() + HeadsOf(block);
    uint64_t map = 0;
    for (std::size_t k = 0, word = 0; k < count; ++k) {
        const bool isShort = IsShortIdle(words[word]);
        map |= uint64_t{isShort} << k;
        word += isShort ? 1 : kCompactWords;
    }
    return map;
}

LONGLONG TimelineStore::EndAmongShortIdles(const Block& block, uint64_t map, std::size_t k) const
{
    if (block.wideEnds != kNarrow) return m_wideEnds[block.wideEnds + k];
    // A short idle ends its length after the end before it; an item that is not one keeps its end.
    const uint16_t* words = m_heads.data() + HeadsOf(block);
    std::size_t word = WordIn(block, map, k);
    LONGLONG shortLengths = 0;
    for (; IsShortIn(map, k); --k) {
        shortLengths += ShortIdleLength(words[word]);
        word -= IsShortIn(map, k - 1) ? 1 : kCompactWords;
    }
    return static_cast<LONGLONG>(block.base) + static_cast<int16_t>(words[word + 1]) + shortLengths;
}

LONGLONG TimelineStore::EndBeforeAmongShortIdles(const Block& block, uint64_t map, std::size_t index) const
{
    const std::size_t k = index % kBlock;
    if (k > 0) return EndAmongShortIdles(block, map, k - 1);
    return index > 0 ? TightEnd(index - 1) : m_firstStart;
}

LONGLONG TimelineStore::StartAmongShortIdles(const Block& block, uint64_t map, std::size_t index) const
{
    // A short idle starts at the end before it; a start shared with the item before is that one's,
    // which follows the end before it.
    const std::size_t k = index % kBlock;
    const TightItem head = CompactHead(m_heads.data() + HeadsOf(block) + WordIn(block, map, k));
    if (HeadStartCode(head) != kTightSharedStart)
        return EndBeforeAmongShortIdles(block, map, index) + HeadStartCode(head);
    if (k == 0) return TightStartAfterGap(index - 1);
    return StartAmongShortIdles(block, map, index - 1);
}

ResultItem TimelineStore::AmongShortIdles(std::size_t index) const
{
    const Block& block = m_blocks[index / kBlock];
    const uint64_t map = ShortIdleMap(index / kBlock);
    const std::size_t k = index % kBlock;
    const TightItem head = CompactHead(m_heads.data() + HeadsOf(block) + WordIn(block, map, k));
    return {HeadType(head), static_cast<int>(HeadValueField(head)), StartAmongShortIdles(block, map, index),
            EndAmongShortIdles(block, map, k)};
}

void TimelineStore::PutCell(int type, int value, LONGLONG start, LONGLONG end)
{
    // A negative start or an end before the start wraps round to a number far too large.
    const uint64_t length = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    if (static_cast<uint64_t>(start) > kStartMask || length >= kWide) {
        m_wide.push_back({m_cells.size(), start, end});
        m_cells.push_back({type, value, kWide << kStartBits});
    } else {
        m_cells.push_back({type, value, static_cast<uint64_t>(start) | length << kStartBits});
    }
    m_lastEnd = end;
}

ResultItem TimelineStore::Wide(std::size_t index, const Cell& cell) const
{
    const WideItem* wide = WideAt(index);
    return {cell.type, cell.value, wide->start, wide->end};
}

TimelineStore::Reader::Reader(const TimelineStore& timeline, std::size_t from)
    : m_timeline(&timeline),
      m_isTight(timeline.m_isTight),
      m_index(std::min(from, timeline.Size())),
      m_size(timeline.Size())
{
    if (m_index == m_size) return;
    if (!m_isTight) {
        m_nextWide = static_cast<std::size_t>(timeline.WideAt(m_index) - timeline.m_wide.data());
        return;
    }
    EnterBlock();
    if (m_shortIdles)
        m_word = WordIn(timeline.m_blocks[m_index / kBlock], timeline.ShortIdleMap(m_index / kBlock), m_index % kBlock);
    if (m_index > 0) {
        m_lastStart = timeline.TightStart(m_index - 1);
        m_lastEnd = timeline.TightEnd(m_index - 1);
    } else {
        m_lastEnd = timeline.m_firstStart;
    }
    m_nextBig = timeline.BigValueOf(m_index);
}

const TimelineStore::WideItem* TimelineStore::WideAt(std::size_t index) const
{
    const auto at = std::lower_bound(m_wide.begin(), m_wide.end(), index,
                                     [](const WideItem& item, std::size_t wanted) { return item.index < wanted; });
    return m_wide.data() + (at - m_wide.begin());
}

std::size_t TimelineStore::Reader::Read(ResultItem* items, std::size_t most)
{
    const std::size_t count = std::min(most, m_size - m_index);
    if (count == 0) return 0;
    return m_isTight ? ReadTight(items, std::min(count, kBlock - m_index % kBlock)) : ReadCells(items, count);
}

std::size_t TimelineStore::Reader::ReadTight(ResultItem* items, std::size_t count)
{
    const std::size_t inBlock = m_index % kBlock;
    if (inBlock == 0) EnterBlock();
    if (m_shortIdles) return ReadShortIdleHeads(items, count, inBlock);
    return m_compact ? ReadHeads<true>(items, count, inBlock) : ReadHeads<false>(items, count, inBlock);
}

template <bool compact>
std::size_t TimelineStore::Reader::ReadHeads(ResultItem* items, std::size_t count, std::size_t inBlock)
{
    const uint32_t* wideEnds = m_wideEnds != nullptr ? m_wideEnds + inBlock : nullptr;
    const int* bigValues = m_timeline->m_bigValues.data() + m_nextBig;
    LONGLONG lastStart = m_lastStart;
    LONGLONG lastEnd = m_lastEnd;
    for (std::size_t k = 0; k < count; ++k) {
        const uint16_t* head = m_heads + (compact ? kCompactWords : kTightWords) * (inBlock + k);
        const LONGLONG end = wideEnds != nullptr ? wideEnds[k] : m_base + static_cast<int16_t>(head[compact ? 1 : 2]);
        int type = 0;
        int value = 0;
        LONGLONG start = 0;
        if constexpr (compact) {  // the fields out of the code straight (none kept beside)
            const uint32_t code = head[0];
            const uint32_t startCode = code >> kCompactStartShift;
            type = static_cast<int>(code >> kCompactTypeShift & kCompactTypeMask);
            value = static_cast<int>(code & (kCompactValues - 1));
            start = startCode == kCompactSharedStart ? lastStart : lastEnd + startCode;
        } else {
            const uint32_t startCode = head[1] >> kStartCodeShift;
            type = static_cast<int>(head[1] & kTightTypeMask);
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

std::size_t TimelineStore::Reader::ReadShortIdleHeads(ResultItem* items, std::size_t count, std::size_t inBlock)
{
    const uint32_t* wideEnds = m_wideEnds != nullptr ? m_wideEnds + inBlock : nullptr;
    LONGLONG lastStart = m_lastStart;
    LONGLONG lastEnd = m_lastEnd;
    std::size_t word = m_word;
    for (std::size_t k = 0; k < count; ++k) {
        const uint16_t* head = m_heads + word;
        const uint32_t code = head[0];
        ResultItem item{};
        if (IsShortIdle(code)) {
            item = {kIdleItemType, 0, lastEnd, lastEnd + ShortIdleLength(code)};
            word += 1;
        } else {
            const uint32_t startCode = code >> kCompactStartShift;
            item = {static_cast<int>(code >> kCompactTypeShift & kCompactTypeMask),
                    static_cast<int>(code & (kCompactValues - 1)),
                    startCode == kCompactSharedStart ? lastStart : lastEnd + startCode,
                    m_base + static_cast<int16_t>(head[1])};
            word += kCompactWords;
        }
        if (wideEnds != nullptr) item.end = wideEnds[k];
        items[k] = item;
        lastStart = item.start;
        lastEnd = item.end;
    }
    m_lastStart = lastStart;
    m_lastEnd = lastEnd;
    m_word = word;
    m_index += count;
    return count;
}

std::size_t TimelineStore::Reader::ReadCells(ResultItem* items, std::size_t count)
{
    const Cell* cells = &m_timeline->m_cells[m_index];
    for (std::size_t k = 0; k < count; ++k) {
        const Cell& cell = cells[k];
        const uint64_t length = cell.span >> kStartBits;
        if (length == kWide) {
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

void TimelineStore::Reader::EnterBlock()
{
    const Block& block = m_timeline->m_blocks[m_index / kBlock];
    m_base = block.base;
    m_heads = m_timeline->m_heads.data() + HeadsOf(block);
    m_compact = IsCompact(block);
    m_shortIdles = m_timeline->ShortIdlesIn(m_index / kBlock);
    m_word = 0;
    m_wideEnds = block.wideEnds == kNarrow ? nullptr : &m_timeline->m_wideEnds[block.wideEnds];
}
