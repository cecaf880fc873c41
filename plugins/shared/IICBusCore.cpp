#include "IICBusCore.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

bool IsBit(const IICSymbol& symbol) { return symbol.kind == kIicBit0 || symbol.kind == kIicBit1; }

}  // namespace

bool PublishFrameAsRead(const ResultTimeline& frame, std::vector<ResultItem>& published)
{
    published.clear();
    for (const ResultItem& item : frame)
        if (item.type != kIdleItemType) published.push_back(item);
    return true;
}

BOOL CIICBusCore::LoadBuses(const DecodeContext& context)
{
    return CheckBusWidth(scl, 1, context) && CheckBusWidth(sda, 1, context);
}

int CIICBusCore::LevelsAtEnd() const
{
    // What the capture answers there (a source may read nothing past its last sample).
    const ChannelMask sample = m_source->GetSample(m_end);
    return (scl.ComposeValue(sample) != 0 ? kSclBit : 0) | (sda.ComposeValue(sample) != 0 ? kSdaBit : 0);
}

bool CIICBusCore::ReadSymbol(LONGLONG& position, IICSymbol& symbol)
{
    symbol.kind = kIicGlitch;
    if (position >= m_end) return false;
    // k: the first change after position (known where the last symbol ended). The walk only
    // moves on: the changes before it go.
    size_t k = position == m_walkAt ? m_walkNext : m_lines.FirstAfter(position);
    m_walkAt = -1;  // known again once the symbol is read
    if (k >= kKeptChanges) {
        m_lines.DropBefore(k);
        k = 0;
    }
    int levels = m_lines.LevelsBefore(k);
    // Symbols are read while SCL is high: one step to its next change when it is low.
    if ((levels & kSclBit) == 0) {
        if (!m_lines.NextChangeOf(kSclBit, &k) || m_lines.Position(k) >= m_end) {
            position = m_end;
            return false;
        }
        position = m_lines.Position(k);
        levels = m_lines.LevelsAfter(k++);
    }
    const bool clock0 = (levels & kSclBit) != 0;
    const bool data0 = (levels & kSdaBit) != 0;
    symbol.start = std::max<LONGLONG>(position - 1, 0);
    // While SCL is high any change of the two lines is an event: SCL can only fall.
    position = symbol.end = EventAt(k++, &levels);
    m_walkAt = position;
    m_walkNext = k;
    if (!clock0) return true;  // only a bus of several channels: a glitch
    const bool clock = (levels & kSclBit) != 0;
    const bool data = (levels & kSdaBit) != 0;
    if (data0) {
        // SDA high: a 1 unless SDA fell while SCL stayed high, which begins a START.
        if (data || !clock) {
            symbol.kind = kIicBit1;
            return true;
        }
        symbol.start = position;
        position = symbol.end = EventAt(k, &levels);
        m_walkAt = position;
        m_walkNext = k + 1;
        // SCL must fall next; SDA rising again first is a glitch. SDA may change in the sample
        // where SCL falls: as the devices sample it, that level is the first address bit's.
        const bool startEnds = (levels & kSclBit) == 0;
        symbol.kind = startEnds ? kIicStartSymbol : kIicGlitch;
        return true;
    }
    // SDA low: a 0, or a STOP when SDA rose while SCL stayed high.
    symbol.kind = data && clock ? kIicStopSymbol : kIicBit0;
    return true;
}

bool CIICBusCore::ReadFieldSymbol(LONGLONG& position, IICSymbol& symbol)
{
    if (!ReadSymbol(position, symbol)) return false;
    if (symbol.kind == kIicStartSymbol) {
        // A repeated START: the frame stays open and goes on with an address.
        m_frame.Append(kIicStart, 0, symbol.start, symbol.end);
        return false;
    }
    if (symbol.kind == kIicStopSymbol) {
        m_frame.Append(kIicStop, 0, symbol.start, symbol.end);
        m_inFrame = false;
        return false;
    }
    return true;
}

bool CIICBusCore::WaitStart(LONGLONG& position)
{
    IICSymbol symbol;
    while (ReadSymbol(position, symbol)) {
        // However soon SCL falls after SDA (a slowly sampled fast bus: the next sample).
        if (symbol.kind == kIicStartSymbol) {
            m_inFrame = true;
            m_frame.Append(kIicStart, 0, symbol.start, symbol.end);
            return true;
        }
    }
    return false;
}

bool CIICBusCore::ReadAddress(LONGLONG& position)
{
    DWORD value = 0;
    IICSymbol symbol;
    LONGLONG first = 0, seventhEnd = 0;
    for (int i = 0; i < 7; ++i) {
        if (!ReadFieldSymbol(position, symbol)) return false;
        if (i == 0) first = symbol.start;
        seventhEnd = symbol.end;
        // A glitch takes its bit position without a bit.
        if (IsBit(symbol)) value = (value << 1) | static_cast<DWORD>(symbol.kind);
    }
    if (!ReadFieldSymbol(position, symbol)) return false;
    if (IsBit(symbol)) m_rw = symbol.kind;  // a glitch keeps the last direction
    if (m_options.addressMode == kIicEightBitZero) value <<= 1;
    if (m_options.addressMode == kIicEightBitWithRw) value = (value << 1) | static_cast<DWORD>(m_rw);
    m_address = static_cast<int>(value);
    m_frame.Append(kIicAddress, m_address, first, seventhEnd);
    m_frame.Append(kIicReadWrite, m_rw, symbol.start, symbol.end);
    return true;
}

bool CIICBusCore::ReadByte(LONGLONG& position)
{
    DWORD value = 0;
    IICSymbol symbol;
    LONGLONG first = 0;
    for (int i = 0; i < 8; ++i) {
        if (!ReadFieldSymbol(position, symbol)) return false;
        if (i == 0) first = symbol.start;
        if (IsBit(symbol)) value = (value << 1) | static_cast<DWORD>(symbol.kind);
    }
    m_frame.Append(kIicData, static_cast<int>(value), first, symbol.end);
    return true;
}

bool CIICBusCore::ReadAck(LONGLONG& position)
{
    IICSymbol symbol;
    if (!ReadFieldSymbol(position, symbol)) return false;
    // A glitch in the acknowledge position leaves no item; the next byte follows.
    if (IsBit(symbol)) m_frame.Append(kIicAck, symbol.kind, symbol.start, symbol.end);
    return true;
}

BOOL CIICBusCore::Decode(const DecodeContext& context, const IICDecodeOptions& options, const IICFrameCheck& check)
{
    m_main.Clear();
    m_classRows.clear();
    m_frame.Clear();
    m_inFrame = false;
    m_end = context.end;
    m_source = context.source;
    m_lines.StartPair(m_source, scl.Mask(), sda.Mask());
    m_walkAt = -1;
    m_options = options;
    m_check = &check;
    LONGLONG position = 0;
    while (position < m_end) {
        if (!m_inFrame) {
            FinishFrame();
            if (!WaitStart(position)) continue;
        }
        // After a repeated START the frame is still open: straight to its address.
        if (ReadAddress(position))
            while (ReadAck(position) && ReadByte(position)) {}
    }
    FinishFrame();  // a frame cut by the capture end is offered too
    m_check = nullptr;
    return TRUE;
}

bool CIICBusCore::FinishFrame()
{
    // START and STOP with the filler between them are the shortest frame offered.
    bool accepted = m_frame.Size() >= 3 && (*m_check)(m_frame, m_published);
    if (accepted) {
        Publish(m_main);
        int row = 0;
        if ((m_options.classifyByAddress || m_options.classifyByDirection) && FindOrAddClassRow(&row))
            Publish(m_classRows[static_cast<size_t>(row)].timeline);
    }
    m_frame.Clear();
    return accepted;
}

void CIICBusCore::Publish(ResultTimeline& target) const
{
    for (const ResultItem& item : m_published)
        if (item.type != kIdleItemType) target.Append(item.type, item.value, item.start, item.end);
}

bool CIICBusCore::FindOrAddClassRow(int* index)
{
    const bool byAddress = m_options.classifyByAddress;
    const bool byDirection = m_options.classifyByDirection;
    for (size_t i = 0; i < m_classRows.size(); ++i) {
        const IICClassRow& row = m_classRows[i];
        if ((!byAddress || row.address == m_address) && (!byDirection || row.rw == m_rw)) {
            *index = static_cast<int>(i);
            return true;
        }
    }
    if (m_classRows.size() >= kIicMaxClassRows) {
        *index = kIicMaxClassRows - 1;
        return false;  // the frame stays in the main row only
    }
    *index = static_cast<int>(m_classRows.size());
    m_classRows.push_back({m_address, m_rw, {}});
    return true;
}

// One DecodeByClockVote: the walk over the kept changes of SCL and SDA clock by clock, and the
// items it hands on.
struct CIICBusCore::ClockWalk {
    // The items to the caller in order, as a timeline would keep them, a batch at a time.
    struct Items {
        const IICItemSink& take;
        LONGLONG lastEnd = 0;
        std::array<ResultItem, 256> batch = {};
        size_t count = 0;
        void Append(int type, int value, LONGLONG start, LONGLONG end)
        {
            if (end < lastEnd) return;  // wholly behind what is already handed on
            batch[count++] = {type, value, std::max(start, lastEnd), end};
            lastEnd = end;
            if (count == batch.size()) Flush();
        }
        void Flush()
        {
            if (count > 0) take(std::span<const ResultItem>(batch.data(), count));
            count = 0;
        }
    };
    Items out;
    LONGLONG end;
    CPairSteps lines = {};  // SCL first, SDA second
    bool addressExpected = false;

    static constexpr int kScl = CLineChanges::kFirstLine, kSda = CLineChanges::kSecondLine;
    static constexpr LONGLONG kNone = -1;
    // Changes the walk passes before it drops them (it never goes back before a clock it has read).
    static constexpr size_t kPassedKept = 1024;

    // One clock from a position where SCL is high (or low: then it falls there): where it falls
    // and what SDA does until then, read in one pass over the changes of both lines.
    struct Clock {
        LONGLONG fall = 0;           // SCL's next fall; the capture end when there is none
        LONGLONG firstRise = kNone;  // SDA's first rise in (at, fall)
        LONGLONG firstFall = kNone;  // SDA's first fall in (at, fall)
        LONGLONG high = 0;           // samples of [at, fall) where SDA is high
        LONGLONG highVotes = 0;      // the same in the first kMaxBitVotes samples of it
        size_t afterFall = 0;        // the index of the first kept change after the fall
    };
    Clock clock = {};
    // Where the next clock starts (its rise, mostly) and the index of the first change after it,
    // while the indices hold: that clock is read without a search.
    LONGLONG nextAt = kNone;
    size_t afterNext = 0;

    void ReadClock(LONGLONG at)
    {
        if (at != nextAt) {  // kept for the next read from here (after a STOP): no search then
            afterNext = lines.FirstAfter(at);
            nextAt = at;
        }
        size_t k = afterNext;
        Clock& c = clock;
        c = {at, kNone, kNone, 0, 0, k};
        int levels = lines.LevelsBefore(k);
        if ((levels & kScl) == 0) return;
        const LONGLONG votesEnd = at + kMaxBitVotes;
        for (LONGLONG p = at;; ++k) {
            const bool more = lines.IsKept(k) || MoreInClock(&k);
            const LONGLONG next = more ? lines.Position(k) : end;
            if ((levels & kSda) != 0) {
                c.high += next - p;
                c.highVotes += std::max<LONGLONG>(std::min(next, votesEnd) - p, 0);
            }
            if (!more) {
                c.fall = end;
                c.afterFall = k;
                return;
            }
            levels = lines.LevelsAfter(k);
            if ((levels & kScl) == 0) {
                c.fall = next;
                c.afterFall = k + 1;
                return;
            }
            // SCL stays high: SDA moved.
            LONGLONG& first = (levels & kSda) != 0 ? c.firstRise : c.firstFall;
            if (first == kNone) first = next;
            p = next;
        }
    }
    // Has(*k) inside a clock: a few batches of changes are kept, however long it is (SDA moving
    // on and on).
    bool MoreInClock(size_t* k)
    {
        if (*k >= kPassedKept) {
            lines.DropBefore(k);
            nextAt = kNone;  // searched for again
        }
        return lines.Has(*k);
    }
    // SCL's first rise at change k or after it (SCL is low before k); the capture end when none.
    LONGLONG RiseFrom(size_t k)
    {
        if (!lines.NextRiseOf(kScl, &k)) return end;
        nextAt = lines.Position(k);
        afterNext = k + 1;
        return nextAt;
    }
    LONGLONG RiseAfterClock() { return clock.fall >= end ? end : RiseFrom(clock.afterFall); }
    // Where SCL is high from pos on: pos itself, or its next rise; the capture end when neither.
    LONGLONG NextRise(LONGLONG pos)
    {
        if (pos >= end) return end;
        const size_t k = lines.FirstAfter(pos);
        return (lines.LevelsBefore(k) & kScl) != 0 ? pos : RiseFrom(k);
    }

    // After a byte (or a STOP): a STOP in this clock, or the next byte's first bit.
    bool StopAfterByte(LONGLONG& pos)
    {
        ReadClock(pos);
        if (clock.firstRise == kNone) return false;
        out.Append(kIicStop, 0, pos, clock.firstRise);
        pos = clock.firstRise;
        return true;
    }

    void Run()
    {
        for (LONGLONG pos = NextRise(0); pos < end;) {
            // A START: SDA falls while SCL is high.
            ReadClock(pos);
            const LONGLONG start = clock.firstFall;
            pos = RiseAfterClock();
            if (start == kNone) continue;
            out.Append(kIicStart, 0, start, clock.fall);
            addressExpected = true;
            pos = NextRise(Bytes(pos));
        }
    }

    // The bit loop from the clock at pos; returns where the start search goes on.
    LONGLONG Bytes(LONGLONG pos)
    {
        int counter = 0, bits = 0;
        LONGLONG byteStart = pos, direction = pos;
        while (pos < end) {
            const LONGLONG rise = pos;
            if (counter == 0) byteStart = rise;
            if (counter == 7 && addressExpected) direction = rise;
            ReadClock(rise);
            if (clock.firstRise != kNone) {  // SDA rises while SCL is high: STOP
                out.Append(kIicStop, 0, rise, clock.firstRise);
                addressExpected = false;
                pos = clock.firstRise;
                if (PostByte(pos, counter, bits)) return pos;
                continue;
            }
            const LONGLONG votes = std::min(clock.fall - rise, kMaxBitVotes);
            bits = (bits << 1) | (clock.highVotes > votes - clock.highVotes ? 1 : 0);  // a tie reads 0
            if (clock.firstFall != kNone) {  // SDA falls while SCL is high: repeated START
                out.Append(kIicStart, 0, clock.firstFall, clock.fall);
                counter = bits = 0;
                addressExpected = true;
                pos = RiseAfterClock();
                continue;
            }
            pos = RiseAfterClock();
            if (++counter < 8) continue;
            Byte(bits, byteStart, direction, pos);
            pos = Acknowledge(pos);
            if (PostByte(pos, counter, bits)) return pos;
        }
        return pos;
    }

    // True when a STOP ends the transfer here (the start search goes on).
    bool PostByte(LONGLONG& pos, int& counter, int& bits)
    {
        counter = bits = 0;
        if (pos >= end) return true;
        return StopAfterByte(pos);
    }

    void Byte(int value, LONGLONG byteStart, LONGLONG direction, LONGLONG ninthRise)
    {
        if (ninthRise >= end) return;  // cut by the capture's end
        if (!addressExpected) {
            out.Append(kIicData, value, byteStart, ninthRise);
            return;
        }
        out.Append(kIicAddress, value & 0xFE, byteStart, direction);
        out.Append(kIicReadWrite, value & 1, direction, ninthRise);
        addressExpected = false;
    }

    // The ninth clock: every sample of its high time votes.
    LONGLONG Acknowledge(LONGLONG rise)
    {
        if (rise >= end) return end;
        ReadClock(rise);
        const LONGLONG fall = clock.fall;
        if (fall >= end) return end;  // SCL does not fall again
        const LONGLONG high = clock.high;
        out.Append(kIicAck, (fall - rise) - high > high ? 0 : 1, rise, fall);
        return RiseAfterClock();
    }
};

void CIICBusCore::DecodeByClockVote(ISampleSource* source, const ChannelMask& sclLine, const ChannelMask& sdaLine,
                                    LONGLONG end, const IICItemSink& take)
{
    ClockWalk walk{{take}, end};
    walk.lines.Start(source, sclLine, sdaLine, end);
    walk.Run();
    walk.out.Flush();
}
