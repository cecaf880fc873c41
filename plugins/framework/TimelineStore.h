#pragma once
// How a result timeline keeps its items: the packed encodings (tight, compact and cells) and the
// fast path that writes them. ResultTimeline (ResultTimeline.h) is the face decoders and hosts
// use; it alone includes this header, so that the fast path can go inline in the decoders' loops.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/ResultItem.h"
#include "platform/core/CountBits.h"
#include "platform/core/GrowingArray.h"
#include "platform/core/Types.h"

class TimelineStore {
    // A long capture decodes to millions of items, and their memory, fresh from the system, costs
    // more than decoding them. While every item starts a little after the end before it (as Append
    // keeps them: right at it; fields a bit apart) or where the item before started (a frame's
    // first field after the frame), and has a small type and an end below 2^32, an item is kept
    // tight, in six bytes (TightItem): type, value, how its start follows, and its end as two
    // bytes from the base of its block of kBlock items, about the end of the block's first item (a
    // block whose items lie further apart keeps four-byte ends beside). A value outside 0..0xFFFE
    // is kept beside, in order, found from the block's first such value. Most decoders' items are
    // smaller still (a type below 31, a value below 512, a start right at the end before it, up to
    // two after it, or shared): a block of those keeps them compact, in four bytes (CompactItem),
    // and turns tight at its first item that is not. In a compact block an idle filler that Append
    // (or AppendGroup) puts before an item, up to kShortIdleLongest long, takes a single word (a
    // short idle: type 31, its length in the other bits); such a block gives back the room they
    // left when the next block starts, and keeps a map of which of its items are short idles, from
    // which an item's place among its words is counted (the block being filled is walked for it
    // instead). The first item that does not fit a tight one turns the timeline into cells of 16
    // bytes: its start in 40 bits and its length in 24. The few that do not fit those (a long idle
    // stretch, a start from 2^40 on, an end before the start) are kept whole beside the cells. An
    // item starting where the one before started is tight only when that one's start follows the
    // end before it, so a start is found at most two items back.
    // Fields of two bytes only: as far as the compiler knows, a store of a one-byte field may
    // change any object, so the timeline's own fields would be read afresh after each item put.
    struct TightItem {
        uint16_t value;     // kBigValue: kept beside
        uint16_t typeCode;  // the type in the low byte; above it the start code: the end before it
                            // plus a gap up to kTightLongestGap, or kTightSharedStart
        int16_t end;        // from its block's base (a block that keeps whole ends: unused)
    };
    static_assert(sizeof(TightItem) == 6);
    // A tight item in four bytes: its value, type and start code packed in one field.
    struct CompactItem {
        uint16_t code;  // the value in the low kCompactValueBits, the type above, the start code on top
        int16_t end;    // as a tight item's
    };
    static_assert(sizeof(CompactItem) == 4);
    static constexpr int kCompactValueBits = 9;
    static constexpr int kCompactTypeShift = kCompactValueBits;
    static constexpr int kCompactStartShift = 14;
    static constexpr uint32_t kCompactValues = uint32_t{1} << kCompactValueBits;  // values below it fit
    static constexpr uint32_t kCompactTypeMask = (uint32_t{1} << (kCompactStartShift - kCompactTypeShift)) - 1;
    static constexpr uint32_t kCompactLargestType = kCompactTypeMask - 1;  // the type field's top marks a short idle
    static constexpr uint32_t kCompactLongestGap = 2;
    static constexpr uint32_t kCompactSharedStart = 3;
    // A short idle's word: the type field all ones, the length in the value's bits and, above
    // them, the start code's.
    static constexpr uint32_t kShortIdleMark = kCompactTypeMask << kCompactTypeShift;
    static constexpr uint32_t kShortIdleLongest = (kCompactValues << (16 - kCompactStartShift)) - 1;
    // The items of a block are kept in m_heads as two-byte words: three an item while tight, two
    // while compact.
    static constexpr std::size_t kTightWords = sizeof(TightItem) / 2;
    static constexpr std::size_t kCompactWords = sizeof(CompactItem) / 2;
    static constexpr uint64_t kTightTypeMask = 0xFF;
    static constexpr int kStartCodeShift = 8;
    static constexpr uint64_t kTightEndMask = 0xFFFFFFFF;
    static constexpr uint32_t kBigValue = 0xFFFF;
    static constexpr uint32_t kTightSharedStart = 0xFF;
    static constexpr uint64_t kTightLongestGap = kTightSharedStart - 1;
    static constexpr std::size_t kBlock = 64;  // tight items a block
    static constexpr uint32_t kNarrow = ~uint32_t{0};
    struct Block {
        // The end of the block's first item, brought into kLowestBase..kHighestBase; the items'
        // ends as two bytes from it.
        uint32_t base;
        uint32_t wideEnds;  // kNarrow, or where in m_wideEnds the block's ends are kept whole
        uint32_t firstBig;  // where in m_bigValues the block's first value kept beside is
        // Where in m_heads the block's items begin, counted in kHeadsUnit words, shifted up two
        // bits, plus kCompactBlock while they are kept compact and kShortIdles once one is short.
        uint32_t heads;
        // Bit k set when item k is a short idle; set when the next block starts (until then
        // m_lastShortIdles tells).
        uint64_t shortIdleMap;
    };
    // A block's base lies 2^15 or more inside the ends a tight item holds (0 to kTightEndMask), so
    // that every end two bytes from it is one: the room of the block being filled takes the ends
    // from base - 2^15 to kNarrowSpan above that, with no other test.
    static constexpr LONGLONG kLowestBase = -LONGLONG{INT16_MIN};
    static constexpr LONGLONG kHighestBase = static_cast<LONGLONG>(kTightEndMask) - INT16_MAX;
    static constexpr uint64_t kNarrowSpan = UINT16_MAX;
    static constexpr uint32_t kCompactBlock = 1;
    static constexpr uint32_t kShortIdles = 2;
    static constexpr int kHeadsShift = 2;
    // A block's room starts at a multiple of it: what short idles leave is given back in such units.
    static constexpr std::size_t kHeadsUnit = 4;
    // The words before the last block may start (its place must fit the heads field).
    static constexpr std::size_t kMostHeadWords = ((std::size_t{1} << (32 - kHeadsShift)) - 1) * kHeadsUnit;
    // A block starts compact when the block before ended so, and otherwise every kCompactRetry
    // blocks: a decoder whose items do not fit seldom turns a block tight.
    static constexpr std::size_t kCompactRetry = 16;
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
    // Reads the items in order; see below.
    class Reader;

    // The operations of ResultTimeline, which tells what each does.
    void Append(int type, int value, LONGLONG start, LONGLONG end)
    {
        // Here, not in a call: decoders append every item they find.
        const LONGLONG lastEnd = LastEnd();
        if (end < lastEnd) return;  // wholly behind what is already decoded
        if (start > lastEnd) PutIdle(lastEnd, start);
        Put(type, value, start < lastEnd ? lastEnd : start, end);
    }
    void Push(const ResultItem& item) { Put(item.type, item.value, item.start, item.end); }
    void Push(const ResultItem* items, std::size_t count);
    // Inline wherever it is used, with the group path below: the items' fields stay in registers.
    template <class... Rest>
    [[gnu::always_inline]] void AppendGroup(const ResultItem& first, const Rest&... rest)
    {
        if (PutGroupInRoom(first, rest...)) return;
        Append(first.type, first.value, first.start, first.end);
        (Push(rest), ...);
    }
    // A lone item (a word, say): decoders add those through small inline helpers, left to the
    // compiler to inline with what they hold.
    void AppendGroup(const ResultItem& item)
    {
        if (PutGroupInRoom(item)) return;
        Append(item.type, item.value, item.start, item.end);
    }
    std::size_t FindAt(LONGLONG position) const;
    ResultItem TakeLast();

    void Clear()
    {
        m_heads.clear();
        m_blocks.clear();
        m_wideEnds.clear();
        m_bigValues.clear();
        m_cells.clear();
        m_wide.clear();
        m_isTight = true;
        m_count = 0;
        m_headBase = 0;
        m_lastShortIdles = 0;
        m_roomEnd = 0;
        m_firstStart = 0;
        m_lastEnd = 0;
    }
    bool IsEmpty() const { return m_count == 0; }
    std::size_t Size() const { return m_count; }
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
    void SetValue(std::size_t index, int value);
    ResultItem Last() const { return (*this)[Size() - 1]; }
    LONGLONG LastEnd() const { return m_lastEnd; }
    void Reserve(std::size_t count)
    {
        if (m_isTight) {
            // Room is taken a block at a time, and most blocks are compact.
            m_heads.reserve((count + kBlock - 1) / kBlock * kBlock * kCompactWords);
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
        return {static_cast<uint16_t>(field), TypeCode(type, startCode), 0};
    }
    static uint16_t TypeCode(int type, uint32_t startCode)
    {
        return static_cast<uint16_t>(static_cast<uint32_t>(type) | startCode << kStartCodeShift);
    }
    static int HeadType(const TightItem& head) { return static_cast<int>(head.typeCode & kTightTypeMask); }
    static uint32_t HeadValueField(const TightItem& head) { return head.value; }
    static uint32_t HeadStartCode(const TightItem& head) { return head.typeCode >> kStartCodeShift; }
    static bool IsCompact(const Block& block) { return (block.heads & kCompactBlock) != 0; }
    static bool HasShortIdles(const Block& block) { return (block.heads & kShortIdles) != 0; }
    static std::size_t HeadsOf(const Block& block) { return std::size_t{block.heads >> kHeadsShift} * kHeadsUnit; }
    // A tight head kept compact: its value, type and start code fit (none kept beside).
    static bool FitsCompact(const TightItem& head)
    {
        const uint32_t startCode = HeadStartCode(head);
        return head.value < kCompactValues && static_cast<uint32_t>(HeadType(head)) <= kCompactLargestType &&
               (startCode <= kCompactLongestGap || startCode == kTightSharedStart);
    }
    static bool IsShortIdle(uint32_t code) { return (code & kShortIdleMark) == kShortIdleMark; }
    static uint32_t ShortIdleLength(uint32_t code)
    {
        return (code & (kCompactValues - 1)) | (code >> kCompactStartShift) << kCompactValueBits;
    }
    static uint16_t ShortIdleCode(uint32_t length)
    {
        return static_cast<uint16_t>(kShortIdleMark | (length & (kCompactValues - 1)) |
                                     (length >> kCompactValueBits) << kCompactStartShift);
    }
    // The compact item's code: the start code's low two bits tell a gap up to kCompactLongestGap
    // or, 3, a shared start (kTightSharedStart's low bits).
    static uint16_t CompactCode(uint32_t type, uint32_t value, uint32_t startCode)
    {
        static_assert((kTightSharedStart & 3) == kCompactSharedStart);
        return static_cast<uint16_t>(value | type << kCompactTypeShift | (startCode & 3) << kCompactStartShift);
    }
    // The head of item `k` of a block's items (`words`), as a tight item whichever form they have.
    static TightItem HeadIn(const uint16_t* words, bool compact, std::size_t k)
    {
        if (!compact) {
            const uint16_t* head = words + kTightWords * k;
            return {head[0], head[1], static_cast<int16_t>(head[2])};
        }
        return CompactHead(words + kCompactWords * k);
    }
    // The head of the compact item at `at` (a short idle: one whose start follows the end before
    // it, its end not told).
    static TightItem CompactHead(const uint16_t* at)
    {
        const uint32_t code = at[0];
        if (IsShortIdle(code)) return {0, TypeCode(kIdleItemType, 0), 0};
        const uint32_t startCode = code >> kCompactStartShift;
        return {static_cast<uint16_t>(code & (kCompactValues - 1)),
                TypeCode(static_cast<int>(code >> kCompactTypeShift & kCompactTypeMask),
                         startCode == kCompactSharedStart ? kTightSharedStart : startCode),
                static_cast<int16_t>(at[1])};
    }
    // The head at `at`, the place of an item of a block of that form.
    static void StoreHead(uint16_t* at, bool compact, const TightItem& head)
    {
        if (!compact) {
            at[0] = head.value;
            at[1] = head.typeCode;
            at[2] = static_cast<uint16_t>(head.end);
            return;
        }
        at[0] = CompactCode(static_cast<uint32_t>(HeadType(head)), head.value, HeadStartCode(head));
        at[1] = static_cast<uint16_t>(head.end);
    }
    // Which of the first `count` items of a block are short idles, found by walking its words
    // from its first item (never a short idle: a block's first item is put out of line).
    uint64_t WalkShortIdles(const Block& block, std::size_t count) const;
    // The short idles of block `block` as its map keeps them.
    uint64_t ShortIdleMap(std::size_t block) const
    {
        return block + 1 < m_blocks.size() ? m_blocks[block].shortIdleMap : m_lastShortIdles;
    }
    static bool IsShortIn(uint64_t map, std::size_t k) { return (map >> k & 1) != 0; }
    // Where among a block's words item `k` lies (k up to kBlock), its short idles as `map` tells.
    static std::size_t WordIn(const Block& block, uint64_t map, std::size_t k)
    {
        const std::size_t words = (IsCompact(block) ? kCompactWords : kTightWords) * k;
        if (map == 0) return words;
        const uint64_t before = k < kBlock ? map & ((uint64_t{1} << k) - 1) : map;
        return words - static_cast<std::size_t>(CountBits(before));
    }
    // Where item `index` lies in m_heads.
    std::size_t WordOf(std::size_t index) const
    {
        const Block& block = m_blocks[index / kBlock];
        if (ShortIdlesIn(index / kBlock))
            return HeadsOf(block) + WordIn(block, ShortIdleMap(index / kBlock), index % kBlock);
        return HeadsOf(block) + (IsCompact(block) ? kCompactWords : kTightWords) * (index % kBlock);
    }
    TightItem HeadAt(std::size_t index) const
    {
        const Block& block = m_blocks[index / kBlock];
        if (ShortIdlesIn(index / kBlock)) return CompactHead(m_heads.data() + WordOf(index));
        return HeadIn(m_heads.data() + HeadsOf(block), IsCompact(block), index % kBlock);
    }
    LONGLONG TightEnd(std::size_t index) const
    {
        const Block& block = m_blocks[index / kBlock];
        if (block.wideEnds != kNarrow) return m_wideEnds[block.wideEnds + index % kBlock];
        if (ShortIdlesIn(index / kBlock))
            return EndAmongShortIdles(block, ShortIdleMap(index / kBlock), index % kBlock);
        return static_cast<LONGLONG>(block.base) + HeadAt(index).end;
    }
    // Item `k` of a block with short idles (`map`): its end, its start (the item's index in the
    // timeline, `index`), and the end before it.
    LONGLONG EndAmongShortIdles(const Block& block, uint64_t map, std::size_t k) const;
    LONGLONG StartAmongShortIdles(const Block& block, uint64_t map, std::size_t index) const;
    LONGLONG EndBeforeAmongShortIdles(const Block& block, uint64_t map, std::size_t index) const;
    int TightValue(std::size_t index) const
    {
        const uint32_t field = HeadValueField(HeadAt(index));
        return field == kBigValue ? m_bigValues[BigValueOf(index)] : static_cast<int>(field);
    }
    // Where in m_bigValues the value of item `index` (one kept beside, or the next one kept beside
    // from item `index` on) is.
    std::size_t BigValueOf(std::size_t index) const;
    // The start of an item whose start follows the end before it.
    LONGLONG TightStartAfterGap(std::size_t index) const
    {
        const auto gap = static_cast<LONGLONG>(HeadStartCode(HeadAt(index)));
        return (index > 0 ? TightEnd(index - 1) : m_firstStart) + gap;
    }
    LONGLONG TightStart(std::size_t index) const
    {
        if (ShortIdlesIn(index / kBlock))
            return StartAmongShortIdles(m_blocks[index / kBlock], ShortIdleMap(index / kBlock), index);
        if (HeadStartCode(HeadAt(index)) == kTightSharedStart) return TightStartAfterGap(index - 1);
        return TightStartAfterGap(index);
    }
    ResultItem Tight(std::size_t index) const
    {
        if (ShortIdlesIn(index / kBlock)) return AmongShortIdles(index);
        return {HeadType(HeadAt(index)), TightValue(index), TightStart(index), TightEnd(index)};
    }
    // Item `index` of a block with short idles, its map found once: the field by field reads
    // above would each find it again.
    ResultItem AmongShortIdles(std::size_t index) const;
    // Asked for every item a decoder finds. The common item (a little after the end before it, or
    // a field starting where its frame started; a type and value the block being filled holds; an
    // end two bytes from its base) goes in here with a few tests and stores; anything else, and
    // the first item of a block, out of line. m_roomEnd is 0 whenever the next item cannot be the
    // common one (a block to start, a block keeping whole ends, cells), so one test covers those.
    void Put(int type, int value, LONGLONG start, LONGLONG end)
    {
        if (m_roomCompact ? PutCommon<true>(type, value, start, end) : PutCommon<false>(type, value, start, end))
            return;
        PutApart(type, value, start, end);
    }
    // What a block of either form holds in Put's common item.
    template <bool compact>
    struct RoomLimits {
        static constexpr uint32_t kTypes = compact ? kCompactLargestType : kTightTypeMask;  // the largest type
        static constexpr uint32_t kValues = compact ? kCompactValues : kBigValue;           // values below it
        static constexpr uint64_t kGaps = compact ? kCompactLongestGap : kTightLongestGap;
    };
    // Put's common item in a block of that form; false, nothing added, for any other.
    template <bool compact>
    bool PutCommon(int type, int value, LONGLONG start, LONGLONG end)
    {
        using Limits = RoomLimits<compact>;
        const std::size_t index = m_count;
        const uint64_t fromLow = static_cast<uint64_t>(end) - static_cast<uint64_t>(m_narrowLow);
        if (index >= m_roomEnd || static_cast<uint32_t>(type) > Limits::kTypes ||
            static_cast<uint32_t>(value) >= Limits::kValues || fromLow > kNarrowSpan)
            return false;
        const uint64_t gap = static_cast<uint64_t>(start) - static_cast<uint64_t>(m_lastEnd);
        if (gap <= Limits::kGaps) {
            PutInRoom<compact>(index, type, value, static_cast<uint32_t>(gap), end, fromLow);
            m_sharedStart = start;
            return true;
        }
        if (start != m_sharedStart) return false;
        PutInRoom<compact>(index, type, value, kTightSharedStart, end, fromLow);
        m_sharedStart = SharedStartAfter(kTightSharedStart, start);
        return true;
    }
    // AppendGroup's usual case, each item as Put's common item, with the timeline's own fields
    // set once: the first item starts at or after the last end (an idle item first when after
    // it) and ends at or after its start, and the items fit the room of the block being filled.
    // False, nothing added, when not so.
    // In each form of the block apart: what a decoder's items always are (their types, mostly)
    // is then tested as it compiles.
    template <class... Rest>
    [[gnu::always_inline]] bool PutGroupInRoom(const ResultItem& first, const Rest&... rest)
    {
        return m_roomCompact ? PutGroupIn<true>(first, rest...) : PutGroupIn<false>(first, rest...);
    }
    template <bool compact, class... Rest>
    [[gnu::always_inline]] bool PutGroupIn(const ResultItem& first, const Rest&... rest)
    {
        const LONGLONG lastEnd = m_lastEnd;
        const bool gapBefore = first.start > lastEnd;
        const std::size_t begin = m_count;
        const std::size_t count = 1 + sizeof...(rest) + (gapBefore ? 1 : 0);
        if (first.start < lastEnd || first.end < first.start || begin + count > m_roomEnd) return false;
        RoomWriter<compact> room(*this, begin);
        if (gapBefore && !room.template PutIdle<sizeof...(rest) != 0>(first.start, begin)) return false;
        if (room.Put(first) && (room.Put(rest) && ...)) {
            room.Close(this, begin + count);
            return true;
        }
        if (compact && sizeof...(rest) != 0 && gapBefore) room.TakeBackShortIdle(first.start, begin);
        return false;
    }
    // Writes a run of Put's common items into the room of the block being filled, from item
    // `begin` on (free to write: nothing counts it yet), with what each item is tested against
    // and where it goes held in locals: the timeline is told once, by Close, after the last.
    // The caller has made sure the run fits the room.
    template <bool compact>
    class RoomWriter {
    public:
        RoomWriter(TimelineStore& timeline, std::size_t begin)
            : m_timeline(timeline),
              m_at(&timeline.m_heads[timeline.m_headBase + kWords * begin]),
              m_end(timeline.m_lastEnd),
              m_sharedStart(timeline.m_sharedStart)
        {}
        // The next item when it is Put's common item after the one written last; false, with
        // nothing kept, when it is not. Inline wherever it is used, as the item write of a
        // decoder's loop: a call would send the run's locals through memory. The loop over a
        // run of items (`endLast`) tests the end last, next to its store, so that its distance
        // from the room's low end is not held across the other tests, which took a spill there;
        // in a group the end tested first compiles shorter (as measured on decoders' loops).
        template <bool endLast = false>
        [[gnu::always_inline]] bool Put(const ResultItem& item)
        {
            using Limits = RoomLimits<compact>;
            const auto fromLowOf = [this](LONGLONG end) {
                return static_cast<uint64_t>(end) - static_cast<uint64_t>(m_timeline.m_narrowLow);
            };
            uint64_t fromLow = endLast ? 0 : fromLowOf(item.end);
            if (static_cast<uint32_t>(item.type) > Limits::kTypes ||
                static_cast<uint32_t>(item.value) >= Limits::kValues || (!endLast && fromLow > kNarrowSpan))
                return false;
            const uint64_t gap = static_cast<uint64_t>(item.start) - static_cast<uint64_t>(m_end);
            uint32_t startCode = kTightSharedStart;
            LONGLONG sharedStart = item.start;
            if (gap <= Limits::kGaps)
                startCode = static_cast<uint32_t>(gap);
            else if (item.start == m_sharedStart)
                sharedStart = item.end;  // after a shared start none may (as SharedStartAfter says)
            else
                return false;
            if constexpr (endLast) {
                fromLow = fromLowOf(item.end);
                if (fromLow > kNarrowSpan) return false;
            }
            StoreCommon<compact>(m_at, item.type, item.value, startCode, EndWord(fromLow));
            m_sharedStart = sharedStart;
            m_at += kWords;
            m_end = item.end;
            return true;
        }
        // The idle item before the first item of a group, up to its start (which lies between the
        // last end and that item's end, as the caller makes sure: where the block's ends may), a
        // short idle in a compact block where it is short, when `mayBeShort`. It comes before any
        // other item. A lone item keeps a plain idle item before it: decoders add those through
        // small inline helpers, which must stay small enough to go inline in turn.
        template <bool mayBeShort>
        [[gnu::always_inline]] bool PutIdle(LONGLONG end, std::size_t index)
        {
            if constexpr (compact && mayBeShort) {
                const uint64_t length = static_cast<uint64_t>(end) - static_cast<uint64_t>(m_end);
                if (length < kCompactValues) {
                    *m_at++ = static_cast<uint16_t>(kShortIdleMark | length);
                    m_timeline.m_headBase -= 1;  // the writer's own place is set
                    m_timeline.m_lastShortIdles |= uint64_t{1} << index % kBlock;
                    m_sharedStart = m_end;
                    m_end = end;
                    return true;
                }
            }
            return Put({kIdleItemType, 0, m_end, end});
        }
        // The items written count, `count` of them in all.
        void Close(TimelineStore* timeline, std::size_t count) const
        {
            timeline->m_count = count;
            timeline->m_lastEnd = m_end;
            timeline->m_sharedStart = m_sharedStart;
        }
        // Gives back the word a short idle up to `end` that PutIdle put first, as item `index`,
        // took, when the run is not kept (the timeline's last end is still the idle item's start).
        [[gnu::cold]] void TakeBackShortIdle(LONGLONG end, std::size_t index)
        {
            const uint64_t length = static_cast<uint64_t>(end) - static_cast<uint64_t>(m_timeline.m_lastEnd);
            if (length >= kCompactValues) return;
            m_timeline.m_headBase += 1;
            m_timeline.m_lastShortIdles &= ~(uint64_t{1} << index % kBlock);
        }

    private:
        static constexpr std::size_t kWords = compact ? kCompactWords : kTightWords;
        // The room's bounds are read from the timeline as they are needed: no store here
        // changes them, and a caller short of registers reads them again rather than keep copies.
        TimelineStore& m_timeline;
        uint16_t* m_at;
        LONGLONG m_end;          // the end of the item written last
        LONGLONG m_sharedStart;  // the start the next item may share
    };
    // Append's idle item from the last end `start` to `end`: a short idle where it can be one.
    // The short idle out of line: Append goes inline in AppendGroup, which decoders' small
    // inline helpers hold, and those must stay small enough to go inline in turn.
    void PutIdle(LONGLONG start, LONGLONG end)
    {
        if (!m_roomCompact || !PutShortIdle(end)) Put(kIdleItemType, 0, start, end);
    }
    // The idle item from the last end to `end` as a short idle in the room of the block being
    // filled, a compact one, when the idle item is short and ends where the block's ends may (so
    // that it still fits if the block turns tight); false, nothing added, when not.
    [[gnu::noinline]] bool PutShortIdle(LONGLONG end)
    {
        const std::size_t index = m_count;
        const uint64_t length = static_cast<uint64_t>(end) - static_cast<uint64_t>(m_lastEnd);
        if (index >= m_roomEnd || length > kShortIdleLongest ||
            static_cast<uint64_t>(end) - static_cast<uint64_t>(m_narrowLow) > kNarrowSpan)
            return false;
        m_heads[m_headBase + kCompactWords * index] = ShortIdleCode(static_cast<uint32_t>(length));
        m_sharedStart = m_lastEnd;
        m_count = index + 1;
        m_lastEnd = end;
        m_headBase -= 1;
        m_lastShortIdles |= uint64_t{1} << index % kBlock;
        return true;
    }
    static std::size_t WordsOf(const Block& block) { return IsCompact(block) ? kCompactWords : kTightWords; }
    // The short idles of the last block (a tight one keeps none): the words it has given up.
    std::size_t ShortsOfLast() const
    {
        const Block& block = m_blocks[m_blocks.size() - 1];
        return HeadsOf(block) - WordsOf(block) * ((m_blocks.size() - 1) * kBlock) - m_headBase;
    }
    bool ShortIdlesIn(std::size_t block) const
    {
        return HasShortIdles(m_blocks[block]) || (block + 1 == m_blocks.size() && ShortsOfLast() != 0);
    }
    // The leading items of `items` that are Put's common items, as many as the room of the block
    // being filled holds, put in one run: how many.
    template <bool compact>
    std::size_t PutRunInRoom(const ResultItem* items, std::size_t count);
    // Put's store of the common item as item `index`, `fromLow` its end from m_narrowLow. The
    // start the next item may share is the caller's to set.
    template <bool compact>
    void PutInRoom(std::size_t index, int type, int value, uint32_t startCode, LONGLONG end, uint64_t fromLow)
    {
        const std::size_t words = compact ? kCompactWords : kTightWords;
        StoreCommon<compact>(&m_heads[m_headBase + words * index], type, value, startCode, EndWord(fromLow));
        m_count = index + 1;
        m_lastEnd = end;
    }
    // The two bytes of an end in the room of the block being filled, from the end's distance
    // from m_narrowLow (at most kNarrowSpan): its distance from the block's base.
    static uint16_t EndWord(uint64_t fromLow) { return static_cast<uint16_t>(fromLow + INT16_MIN); }
    // A common item's head at `at`, in the form of its block.
    template <bool compact>
    static void StoreCommon(uint16_t* at, int type, int value, uint32_t startCode, uint16_t endWord)
    {
        if constexpr (compact) {
            at[0] = CompactCode(static_cast<uint32_t>(type), static_cast<uint32_t>(value), startCode);
            at[1] = endWord;
        } else {
            at[0] = static_cast<uint16_t>(value);
            at[1] = TypeCode(type, startCode);
            at[2] = endWord;
        }
    }
    // The start the item after the last may share, given how the last one's start is kept and
    // where it is. After a shared start none may: the last end stands for that (Put looks for a
    // shared start only where the start is not a little after the last end).
    LONGLONG SharedStartAfter(uint32_t startCode, LONGLONG start) const
    {
        return startCode == kTightSharedStart ? m_lastEnd : start;
    }
    // Put's for any other item: the first of a block after one filled through its room apart, as
    // the most frequent, then any.
    [[gnu::noinline]] void PutApart(int type, int value, LONGLONG start, LONGLONG end);
    [[gnu::noinline]] void PutAnyApart(int type, int value, LONGLONG start, LONGLONG end);
    // The item after a block of that form filled through its room: when it is Put's common item
    // for a block of the form the next one takes, that block started for it and its room opened,
    // without the tests items of other kinds need; PutAnyApart's otherwise.
    template <bool compact>
    void StartRoom(int type, int value, LONGLONG start, LONGLONG end);
    // A tight item for an item that fits one but is not the common one; false when it does not.
    bool PutTightApart(int type, int value, LONGLONG start, LONGLONG end);
    // Adds a tight item: its head, end and value (kept beside where the head says so), starting a
    // block, turning the block tight or keeping its ends whole, where it must.
    void PutTight(TightItem head, LONGLONG end, int value);
    // After items were taken back: the room of the last block and where its next item goes, as
    // it holds them now (a block before the last gave back the room its short idles left).
    void ReopenLastBlock();
    // A block for items from m_count on, its base `end`: compact when its first item fits one
    // (compactFirst) and the block before ended compact, or now and then to try again.
    void StartBlock(LONGLONG end, bool compactFirst);
    // The last block's items from compact to tight, for an item that does not fit a compact one.
    void Loosen();
    // The end as two bytes from the block's base, when the block keeps its ends so and it fits.
    static bool NarrowEnd(const Block& block, LONGLONG end, int16_t* offset)
    {
        const LONGLONG fromBase = end - static_cast<LONGLONG>(block.base);
        if (block.wideEnds != kNarrow || fromBase < INT16_MIN || fromBase > INT16_MAX) return false;
        *offset = static_cast<int16_t>(fromBase);
        return true;
    }
    // The end of the item about to be added to the last block, whose ends are (or now become)
    // kept whole.
    void PutWideEnd(LONGLONG end);
    // Sets what Put's common path tests for the next item (but the shared start): the rest of the
    // last block's room, its form and the types, values and gaps that holds, and the ends its base
    // can hold in two bytes (all of them tight ends), or no room.
    void OpenRoom();
    // The same for the last block, known to be narrow and to have room.
    void OpenRoomIn(const Block& block);
    // From tight items to cells of 16 bytes, for an item that does not fit a tight one.
    void Widen();
    void PutCell(int type, int value, LONGLONG start, LONGLONG end);
    ResultItem Wide(std::size_t index, const Cell& cell) const;
    // The first item kept beside the cells from cell `index` on (the end of m_wide when none).
    const WideItem* WideAt(std::size_t index) const;

    bool m_isTight = true;
    std::size_t m_count = 0;  // the items, in either form
    // While m_isTight: the items' heads, per block of kBlock items its Block, the whole ends of
    // the blocks that keep them, the values kept beside. Room in m_heads is taken a whole block
    // at a time (in the block's form).
    vyn::GrowingArray<uint16_t> m_heads;
    vyn::GrowingArray<Block, vyn::ArrayPages::Small> m_blocks;  // a tenth of m_heads or less
    vyn::GrowingArray<uint32_t> m_wideEnds;
    vyn::GrowingArray<int> m_bigValues;
    LONGLONG m_firstStart = 0;  // where the first tight item's start counts from
    // Where in m_heads the next item goes in the last block: m_headBase plus its index times the
    // words an item of the block takes (taken modulo the size's range). Each short idle in the
    // block takes a word off it. The block is marked for its short idles once the next one
    // starts (or they are looked at from elsewhere): until then ShortsOfLast tells.
    std::size_t m_headBase = 0;
    uint64_t m_lastShortIdles = 0;  // the last block's short idles, as Block::shortIdleMap keeps them
    // Put's common path: the index where the room of the block being filled ends (0: none), the
    // lowest end that block keeps in two bytes (its base - 2^15; the highest is kNarrowSpan
    // above), and the start the next item may share (the last item's, when that one's start
    // follows the end before it).
    std::size_t m_roomEnd = 0;
    bool m_roomCompact = false;  // the block's form
    LONGLONG m_sharedStart = 0;
    LONGLONG m_narrowLow = 0;
    vyn::GrowingArray<Cell> m_cells;  // once not
    std::vector<WideItem> m_wide;     // the items that do not fit a cell, in index order
    LONGLONG m_lastEnd = 0;           // the last item's end (0 when there is none), asked at every append
};

// Reads a timeline's items in order from a given one on, carrying from item to item what reading
// by index finds anew for each: the end and start before (a tight item's start follows them), the
// block, and where the next value or item kept beside is. For walks over many items, such as
// listings: Read forms a run of items in one loop, with what it carries in registers and what
// depends on the block or the form tested once a run. The timeline must not change while it is
// read.
class TimelineStore::Reader {
public:
    explicit Reader(const TimelineStore& timeline, std::size_t from = 0);
    // The next items, up to `most`, into `items`: how many (0 after the last). A run stops at the
    // end of a block.
    std::size_t Read(ResultItem* items, std::size_t most);
    // The next item; false after the last.
    bool Next(ResultItem* item) { return Read(item, 1) == 1; }

private:
    std::size_t ReadTight(ResultItem* items, std::size_t count);
    // ReadTight's loop over the block's items from item `inBlock` on, in the block's form.
    template <bool compact>
    std::size_t ReadHeads(ResultItem* items, std::size_t count, std::size_t inBlock);
    // The same in a block with short idles, from its word m_word on.
    std::size_t ReadShortIdleHeads(ResultItem* items, std::size_t count, std::size_t inBlock);
    std::size_t ReadCells(ResultItem* items, std::size_t count);
    // The block of item m_index.
    void EnterBlock();

    const TimelineStore* m_timeline;
    bool m_isTight;
    std::size_t m_index;
    std::size_t m_size;
    // Tight items: the item before's start and end, the block's base and its whole ends (null
    // while its ends are kept narrow), the next value kept beside.
    LONGLONG m_lastStart = 0;
    LONGLONG m_lastEnd = 0;
    LONGLONG m_base = 0;
    const uint16_t* m_heads = nullptr;  // the block's
    bool m_compact = false;
    bool m_shortIdles = false;
    std::size_t m_word = 0;  // a block with short idles: where in its words item m_index lies
    const uint32_t* m_wideEnds = nullptr;
    std::size_t m_nextBig = 0;
    std::size_t m_nextWide = 0;  // cells: the next item kept beside
};
