#include "IICBusCore.h"

#include <algorithm>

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

void CLineStretch::Begin(LONGLONG pos)
{
    m_from = m_to = pos;
    if (!m_changes.NextOf(m_line, &m_to, &m_high)) m_to = m_end;
}

// One DecodeByClockVote: the walk over SCL and SDA clock by clock and the items it appends.
struct CIICBusCore::ClockWalk {
    ResultTimeline& out;
    CLineChanges& lines;  // SCL first, SDA second
    CLineStretch scl, sda;
    LONGLONG end;
    bool addressExpected = false;

    // Samples where the line is high in [from, to), counted change by change.
    static LONGLONG CountHigh(CLineStretch& line, LONGLONG from, LONGLONG to)
    {
        LONGLONG high = 0;
        for (LONGLONG p = from; p < to;) {
            const bool level = line.HighAt(p);
            const LONGLONG next = std::min(line.NextChange(p), to);
            if (level) high += next - p;
            p = next;
        }
        return high;
    }
    LONGLONG NextRise(LONGLONG from)
    {
        LONGLONG p = from;
        return scl.Seek(&p, true) ? p : end;
    }
    LONGLONG FallAfter(LONGLONG from)
    {
        LONGLONG p = from;
        return scl.Seek(&p, false) ? p : end;
    }
    // SDA first at `first` level, then at the other, both inside (from, to) as the rule says.
    bool SdaMoves(bool firstHigh, LONGLONG from, LONGLONG to, LONGLONG* second)
    {
        LONGLONG q = from;
        if (!sda.Seek(&q, firstHigh) || q >= to) return false;
        LONGLONG r = q;
        if (!sda.Seek(&r, !firstHigh) || r <= from || r >= to) return false;
        *second = r;
        return true;
    }

    // One clock from a position where SCL is high (or low: then it falls there): where it falls
    // and what SDA does until then. Read from the kept changes of both lines, so the questions
    // about the clock cost no searches; when SDA moves very often in it, the questions go to the
    // line stretches instead.
    struct Clock {
        LONGLONG at = 0;
        LONGLONG fall = 0;              // FallAfter(at)
        bool walked = false;            // read from the kept changes
        bool sdaHigh = false;           // SDA at `at`
        size_t afterFall = 0;           // the index of the first kept change after the fall
        std::vector<LONGLONG> toggles;  // SDA's changes in (at, fall)
    };
    static constexpr size_t kMaxClockChanges = 64;
    static constexpr int kScl = CLineChanges::kFirstLine, kSda = CLineChanges::kSecondLine;
    Clock clock = {};
    // The last clock rise found on the kept changes and the index of the change after it, while
    // the indices hold (no search through the line stretches, no changes dropped but by index).
    LONGLONG riseAt = -1;
    size_t afterRise = 0;

    // Changes before pos go (when they are a few batches).
    void Forget(LONGLONG pos)
    {
        if (pos == riseAt) {
            lines.ForgetBefore(&afterRise);
        } else {
            lines.ForgetBefore(pos);
            riseAt = -1;
        }
    }

    void ReadClock(LONGLONG at)
    {
        Clock& c = clock;
        c.at = at;
        c.toggles.clear();
        c.walked = true;
        size_t k = afterRise;
        if (at != riseAt) {
            k = lines.FirstAfter(at);
            riseAt = -1;  // the search may have started the kept changes afresh
        }
        const int levels = lines.LevelsBefore(k);
        c.sdaHigh = (levels & kSda) != 0;
        if ((levels & kScl) == 0) {
            c.fall = at;
            c.afterFall = k;
            return;
        }
        for (size_t j = k; j < k + kMaxClockChanges; ++j) {
            if (!lines.Has(j) || lines.Position(j) >= end) {
                c.fall = end;
                c.afterFall = j;
                return;
            }
            if ((lines.LevelsAfter(j) & kScl) == 0) {
                c.fall = lines.Position(j);
                c.afterFall = j + 1;
                return;
            }
            c.toggles.push_back(lines.Position(j));  // SCL stays high: SDA moved
        }
        c.walked = false;
        riseAt = -1;
        c.fall = FallAfter(at);
    }
    // SdaMoves in the clock.
    bool SdaMovesInClock(bool firstHigh, LONGLONG* second)
    {
        const Clock& c = clock;
        if (!c.walked) return SdaMoves(firstHigh, c.at, c.fall, second);
        // SDA is at the first level at `at` or after its first change; the second is the next.
        const size_t move = c.sdaHigh == firstHigh ? 0 : 1;
        if (c.toggles.size() <= move) return false;
        *second = c.toggles[move];
        return true;
    }
    // Samples where SDA is high in [at, to), to inside the clock.
    LONGLONG HighInClock(LONGLONG to)
    {
        const Clock& c = clock;
        if (!c.walked) return CountHigh(sda, c.at, to);
        LONGLONG high = 0, p = c.at;
        bool level = c.sdaHigh;
        for (const LONGLONG toggle : c.toggles) {
            if (toggle >= to) break;
            if (level) high += toggle - p;
            p = toggle;
            level = !level;
        }
        return level ? high + (to - p) : high;
    }
    // NextRise from the clock's fall.
    LONGLONG RiseAfterClock()
    {
        const Clock& c = clock;
        if (!c.walked) return NextRise(c.fall);
        if (c.fall >= end) return end;
        size_t j = c.afterFall;  // SCL is low before it
        if (!lines.NextChangeOf(kScl, &j) || lines.Position(j) >= end) return end;
        riseAt = lines.Position(j);
        afterRise = j + 1;
        return riseAt;
    }

    // After a byte (or a STOP): a STOP in this clock, or the next byte's first bit.
    bool StopAfterByte(LONGLONG& pos)
    {
        ReadClock(pos);
        LONGLONG r = 0;
        if (!SdaMovesInClock(false, &r)) return false;
        out.Append(kIicStop, 0, pos, r);
        pos = r;
        return true;
    }

    void Run()
    {
        LONGLONG pos = 0;
        while (pos < end) {
            lines.ForgetBefore(pos);  // every search below starts at pos or later
            // A START: SDA falls while SCL is high.
            const LONGLONG p1 = NextRise(pos);
            const LONGLONG p2 = FallAfter(p1);
            LONGLONG p3 = p1;
            if (p1 >= end || !sda.Seek(&p3, true)) return;
            LONGLONG p4 = p3;
            if (!sda.Seek(&p4, false)) return;
            if (!(p1 <= p3 && p3 < p2 && p1 < p4 && p4 < p2)) {
                pos = p2;
                continue;
            }
            out.Append(kIicStart, 0, p4, FallAfter(p4));
            addressExpected = true;
            pos = NextRise(p2);
            pos = Bytes(pos);
        }
    }

    // The bit loop from the clock at pos; returns where the start search goes on.
    LONGLONG Bytes(LONGLONG pos)
    {
        int counter = 0, bits = 0;
        LONGLONG byteStart = pos, direction = pos;
        riseAt = -1;  // the start search went through the line stretches
        while (pos < end) {
            Forget(pos);
            const LONGLONG rise = pos;
            if (counter == 0) byteStart = rise;
            if (counter == 7 && addressExpected) direction = rise;
            ReadClock(rise);
            const LONGLONG fall = clock.fall;
            LONGLONG r = 0;
            if (SdaMovesInClock(false, &r)) {  // SDA rises while SCL is high: STOP
                out.Append(kIicStop, 0, rise, r);
                addressExpected = false;
                pos = r;
                if (PostByte(pos, counter, bits)) return pos;
                continue;
            }
            const LONGLONG votes = std::min({fall - rise, kMaxBitVotes, end - rise});
            const LONGLONG high = HighInClock(rise + votes);
            bits = (bits << 1) | (high > votes - high ? 1 : 0);  // a tie reads 0
            LONGLONG q2 = 0;
            if (SdaMovesInClock(true, &q2)) {  // SDA falls while SCL is high: repeated START
                out.Append(kIicStart, 0, q2, fall);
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
        const LONGLONG high = HighInClock(fall);
        out.Append(kIicAck, (fall - rise) - high > high ? 0 : 1, rise, fall);
        return RiseAfterClock();
    }
};

void CIICBusCore::DecodeByClockVote(ISampleSource* source, const ChannelMask& sclLine, const ChannelMask& sdaLine,
                                    LONGLONG end)
{
    m_main.Clear();
    m_classRows.clear();
    m_frame.Clear();
    m_inFrame = false;
    m_end = end;
    m_source = source;
    m_lines.StartPair(source, sclLine, sdaLine);
    ClockWalk walk{
        m_main, m_lines, {m_lines, CLineChanges::kFirstLine, end}, {m_lines, CLineChanges::kSecondLine, end}, end};
    walk.Run();
}
