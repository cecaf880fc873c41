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

// One DecodeByClockVote: the walk over the kept changes of SCL and SDA, clock by clock, in one
// pass (it never goes back), and the items it hands on.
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
    const LONGLONG end;
    CPairSteps lines = {};  // SCL first, SDA second

    static constexpr int kScl = CLineChanges::kFirstLine, kSda = CLineChanges::kSecondLine;
    static constexpr LONGLONG kNone = -1;
    // Changes the walk passes before it drops them.
    static constexpr size_t kPassedKept = 1024;

    // What the walk reads SCL's high time for.
    enum class Reading {
        kStart,        // a START: SDA falls while SCL is high
        kBit,          // the next bit of a byte (a STOP or START may come instead)
        kStopOrByte,   // after a byte (or a STOP): a STOP in this clock, or the next byte's first bit
        kByteEnd,      // the byte's eight bits are read: the next rise ends it
        kAcknowledge,  // the ninth clock: every sample of its high time votes
    };
    Reading reading = Reading::kStart;
    int counter = 0, bits = 0;
    LONGLONG byteStart = 0, direction = 0;
    bool addressExpected = false;

    // SCL's high time as read from `at` (its rise, or the end of a STOP inside it) on.
    struct Clock {
        LONGLONG at;
        LONGLONG sdaFall = kNone;  // SDA's first fall after `at`
        LONGLONG high = 0;         // samples from `at` to the last change read where SDA is high
        LONGLONG highLate = 0;     // those of them after the first kMaxBitVotes samples
        LONGLONG counted = at;     // where the samples counted end
        // The samples up to `to` at the levels since the last change.
        void Count(LONGLONG to, int levels)
        {
            // Masked rather than branched on: SDA's level is the data's, which no branch predicts.
            const LONGLONG sdaHigh = -static_cast<LONGLONG>((levels & kSda) != 0);
            high += (to - counted) & sdaHigh;
            // A clock longer than the votes is rare: its samples past them are counted apart.
            const LONGLONG votesEnd = at + kMaxBitVotes;
            if (to > votesEnd) [[unlikely]]
                highLate += (to - std::max(counted, votesEnd)) & sdaHigh;
            counted = to;
        }
        // The samples where SDA is high in the first kMaxBitVotes.
        LONGLONG HighVotes() const { return high - highLate; }
    };

    // Change k is kept (the changes the walk passed may go first: k then moves with them).
    bool Has(size_t& k)
    {
        if (lines.IsKept(k)) return true;
        if (k >= kPassedKept) {
            lines.DropBefore(k);
            k = 0;
        }
        return lines.Has(k);
    }

    void Run()
    {
        if (end <= 0) return;
        size_t k = lines.FirstAfter(0);
        int levels = lines.LevelsBefore(k);  // both lines' levels since the last change read
        LONGLONG at = 0;
        if ((levels & kScl) == 0 && !NextRise(k, at, levels)) return;
        for (;;) {
            // SCL's high time from `at`, change k the first after it, to SCL's fall.
            Clock clock{at};
            LONGLONG fall = end;
            for (; Has(k); ++k) {
                const LONGLONG next = lines.Position(k);
                clock.Count(next, levels);
                levels = lines.LevelsAfter(k);
                if ((levels & kScl) == 0) {
                    fall = next;
                    ++k;
                    break;
                }
                SdaMoved(clock, next, levels);
            }
            const bool lastClock = fall == end;  // SCL does not fall again
            if (lastClock) clock.Count(end, levels);
            if (!ClockEnds(clock, fall) || lastClock || !NextRise(k, at, levels)) return;
            if (reading == Reading::kByteEnd) {
                Byte(at);
                reading = Reading::kAcknowledge;
            }
        }
    }
    // SCL's first rise at change k or after it (SCL is low before k): its position into `at`, k
    // the change after it, the levels there; false when none comes before the capture end.
    bool NextRise(size_t& k, LONGLONG& at, int& levels)
    {
        const size_t rise = lines.NextRiseOf(kScl, k);
        if (rise == CPairSteps::kNoChange) return false;
        at = lines.Position(rise);
        levels = lines.LevelsAfter(rise);
        k = rise + 1;
        return true;
    }

    // SDA moved while SCL stays high.
    void SdaMoved(Clock& clock, LONGLONG at, int levels)
    {
        if ((levels & kSda) == 0) {
            if (clock.sdaFall == kNone) clock.sdaFall = at;
            return;
        }
        // SDA rises: a STOP, where a bit or the clock after a byte is read. The clock is read on
        // from its end.
        if (reading != Reading::kBit && reading != Reading::kStopOrByte) return;
        out.Append(kIicStop, 0, clock.at, at);
        if (reading == Reading::kBit) {
            addressExpected = false;
            counter = bits = 0;
            reading = Reading::kStopOrByte;
        } else {
            reading = Reading::kStart;  // the start search goes on
        }
        clock = Clock{at};
    }

    // SCL falls (or the capture ends) after the clock; false when the walk is done.
    bool ClockEnds(const Clock& clock, LONGLONG fall)
    {
        if (reading == Reading::kStart) {
            if (clock.sdaFall != kNone) {
                out.Append(kIicStart, 0, clock.sdaFall, fall);
                addressExpected = true;
                counter = bits = 0;
                reading = Reading::kBit;
            }
            return true;
        }
        if (reading == Reading::kAcknowledge) {
            if (fall >= end) return false;  // SCL does not fall again
            const LONGLONG high = clock.high;
            out.Append(kIicAck, (fall - clock.at) - high > high ? 0 : 1, clock.at, fall);
            counter = bits = 0;
            reading = Reading::kStopOrByte;
            return true;
        }
        // A bit (kByteEnd never comes here: the rise after the byte ends it first).
        reading = Reading::kBit;
        if (counter == 0) byteStart = clock.at;
        if (counter == 7 && addressExpected) direction = clock.at;
        const LONGLONG votes = std::min(fall - clock.at, kMaxBitVotes);
        const LONGLONG highVotes = clock.HighVotes();
        bits = (bits << 1) | (highVotes > votes - highVotes ? 1 : 0);  // a tie reads 0
        if (clock.sdaFall != kNone) {                                  // SDA falls while SCL is high: repeated START
            out.Append(kIicStart, 0, clock.sdaFall, fall);
            counter = bits = 0;
            addressExpected = true;
        } else if (++counter == 8) {
            reading = Reading::kByteEnd;
        }
        return true;
    }

    // The byte read, at the rise of its ninth clock.
    void Byte(LONGLONG ninthRise)
    {
        if (!addressExpected) {
            out.Append(kIicData, bits, byteStart, ninthRise);
            return;
        }
        out.Append(kIicAddress, bits & 0xFE, byteStart, direction);
        out.Append(kIicReadWrite, bits & 1, direction, ninthRise);
        addressExpected = false;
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
