#include "Dmx512Decoder.h"

#include <algorithm>
#include <bit>

#include "framework/QuickDivide.h"

namespace {

constexpr LONGLONG kBreakMoreThanBits = 22;  // a BREAK lasts at least 22.5 bit times (90 us)
constexpr LONGLONG kLongPulseBits = 10;      // longer than a slot: the line is between slots
constexpr LONGLONG kDataFrom = 1;            // a slot: its start bit, eight data bits and two stop bits
constexpr LONGLONG kStopFrom = kDataFrom + 8;
constexpr LONGLONG kSlotBits = kStopFrom + 2;
constexpr DWORD kDataEndBit = DWORD{1} << kStopFrom;
constexpr LONGLONG kItemsPerSlot = 5;
constexpr LONGLONG kMaxReservedItems = LONGLONG{1} << 24;
constexpr LONGLONG kShortRunBits = 30;  // runs up to this many bits are measured from the table

}  // namespace

// Defined before the read that uses it, for the compiler to take inline.
DmxRunBits CDmxRunMeasure::Measure(LONGLONG samples) const
{
    if (const uint32_t bits = Bits(samples); bits != kNoBit) return {bits, BitLength(samples)};
    // Counted from half a bit time on, rounded to the nearest number of bits.
    const LONGLONG bits = QuickDivide(samples + m_bitTime / 2, m_bitTime);
    return {bits, bits == 0 ? 0 : QuickDivide(samples, bits)};
}

namespace {

// The read over the line's runs, a run at a time, with what it has read so far. Decode keeps it
// in a local, apart from the decoder the item stores write, so that the compiler need not reload
// it after each store.
class CRunRead {
public:
    CRunRead(ResultTimeline& items, const CDmxRunMeasure& measure, bool inverted)
        : m_items(items),
          m_measure(measure),
          m_inverted(inverted)
    {}

    // The next run, from where the last one ended. Most runs of a busy line are a slot's start
    // bit, its data bits or the run holding its stop bits: those are read here; the rest, and
    // the runs that end a read, in TakeRun.
    [[gnu::always_inline]] void Take(LONGLONG start, LONGLONG end, bool high)
    {
        const LONGLONG samples = end - start;
        const uint32_t bits = m_measure.Bits(samples);
        const DWORD unreadAfter = m_unread << bits;
        if ((unreadAfter & kDataEndBit) != 0) [[likely]] {
            // Data bits of the slot being read (outside a slot none are unread): the slot goes
            // on in the next run, at the other level.
            m_bits ^= m_unread;
            m_unread = unreadAfter;
            return;
        }
        const bool low = high == m_inverted;
        if (low) {
            if (m_step == Step::kStartBit && bits <= kStopFrom) {
                // The start bit, and data bits if the run holds more (up to the data's end).
                m_slot = {start, start + m_measure.BitLength(samples), 0};
                m_bits = 0;
                m_unread = ~DWORD{0} << bits;
                m_step = Step::kSlot;
                return;
            }
        } else if ((m_unread & kDataEndBit) != 0) {
            // A high run holding both stop bits, from the data's end on (or from its start,
            // where the data ended with the run before: the only way a slot with its stop bits
            // high reads up to them in the runs before).
            const DmxRunBits run = bits != CDmxRunMeasure::kNoBit ? DmxRunBits{bits, m_measure.BitLength(samples)}
                                                                  : m_measure.Measure(samples);
            const LONGLONG read = Read();
            const LONGLONG take = kSlotBits - read;
            if (run.bits >= take) {
                m_bits |= m_unread;
                m_slot.dataEnd = start + run.bitLength * (kStopFrom - read);
                EmitSlot(take < run.bits ? start + run.bitLength * take : end);
                return;
            }
        }
        TakeRun(start, end, low);
    }

private:
    // What the read waits for at the next run: a run longer than a slot, the start bit, the
    // slot's next bits, or the MAB after a BREAK.
    enum class Step { kSeekLong, kStartBit, kSlot, kMab };

    [[gnu::always_inline]] void TakeRun(LONGLONG start, LONGLONG end, bool low);
    // The slot's bits read: up to kSlotBits.
    LONGLONG Read() const { return std::countr_zero(m_unread); }
    // After a read that failed inside a packet the slots are found again from a run longer than a
    // slot on, read afresh; after a BREAK and its MAB the first slot is looked for at once.
    void Failed() { Await(m_frame == kDmxDataFrame ? Step::kSeekLong : Step::kStartBit); }
    // A step other than a slot's bits: none of a slot's bits unread.
    void Await(Step next)
    {
        m_step = next;
        m_unread = 0;
    }
    // The slot read whole, its stop bits' run ending at `end`. Inline: a call would send the
    // slot's fields through memory.
    [[gnu::always_inline]] void EmitSlot(LONGLONG end)
    {
        m_items.AppendGroup(
            ResultItem{m_frame, 0, m_slot.start, end}, ResultItem{kDmxBeginItem, 0, m_slot.start, m_slot.dataStart},
            ResultItem{kDmxDataItem, static_cast<int>((m_bits >> kDataFrom) & 0xFF), m_slot.dataStart, m_slot.dataEnd},
            ResultItem{kDmxEndItem, 0, m_slot.dataEnd, end});
        m_frame = kDmxDataFrame;
        Await(Step::kStartBit);  // in the next run: the stop bits' one is high
    }

    ResultTimeline& m_items;
    const CDmxRunMeasure& m_measure;
    const bool m_inverted;
    // The next slot's frame: a data frame inside a packet, the start code's after a BREAK. Every
    // decode starts as if in a packet: the slots before the first BREAK are found from the first
    // long run on, so the same capture decodes the same every time.
    int m_frame = kDmxDataFrame;
    Step m_step = Step::kSeekLong;
    // The slot being read: where it starts and its fields' ends found so far.
    struct {
        LONGLONG start;
        LONGLONG dataStart;
        LONGLONG dataEnd;
    } m_slot{};
    // Bit k below the bits read: the slot's bit k is high. The bits from there on hold the level
    // of the run read last, all alike: the runs alternate, so a run flips them all.
    DWORD m_bits = 0;
    // The slot's bits from the first one not read on, up to bit 31: a run of n bits shifts them
    // up by n, and the slot's data go on while bit kStopFrom is among them. None outside a slot.
    DWORD m_unread = 0;
    LONGLONG m_breakStart = 0;  // the BREAK before the MAB (kMab)
    LONGLONG m_mabStart = 0;
};

// The runs the fast way leaves, one of which may hold the end of one read and the start of the
// next.
inline void CRunRead::TakeRun(LONGLONG start, LONGLONG end, bool low)
{
    // The run measured from `from`: its start, or a place inside it where a read stopped and a
    // fresh one begins; `taken` of its bits read.
    LONGLONG from = start;
    DmxRunBits run = m_measure.Measure(end - from);
    LONGLONG taken = 0;
    // Where the run's first k bits end: inside the run while bits are left, else its end.
    const auto after = [&](LONGLONG k) { return k < run.bits ? from + run.bitLength * k : end; };
    if (m_step == Step::kMab) {
        if (run.bits > 0) {
            m_items.AppendGroup(ResultItem{kDmxBreakFrame, 0, m_breakStart, end},
                                ResultItem{kDmxBreakItem, 0, m_breakStart, m_mabStart},
                                ResultItem{kDmxMabItem, 0, m_mabStart, end});
            m_frame = kDmxStartFrame;
        }
        Failed();
        return;
    }
    for (;;) {
        if (m_step == Step::kSeekLong) {
            if (run.bits <= kLongPulseBits) return;
            m_step = Step::kStartBit;
        }
        if (m_step == Step::kStartBit) {
            // The start bit is the next logical 0.
            if (!low) return;
            m_slot = {after(taken), 0, 0};
            m_unread = ~DWORD{0};
            m_step = Step::kSlot;
        }
        // A read going on inside a run has measured it; a fresh run is tested here.
        if (taken == 0 && run.bits == 0) {
            Failed();
            return;
        }
        if (taken == 0 && low && run.bits > kBreakMoreThanBits) {
            // A BREAK ends whatever slot was being read.
            m_breakStart = from;
            m_mabStart = end;
            Await(Step::kMab);
            return;
        }
        // The slot's bits in the run, as many as it holds up to the slot's end, and the data's
        // start inside it where the start bit ends.
        const LONGLONG readBefore = Read();
        const LONGLONG read = readBefore + std::min(run.bits - taken, kSlotBits - readBefore);
        m_bits = low ? m_bits & ~m_unread : m_bits | m_unread;
        m_unread = ~DWORD{0} << read;
        if (readBefore < kDataFrom && read >= kDataFrom) m_slot.dataStart = after(taken + kDataFrom - readBefore);
        taken += read - readBefore;
        if (read < kSlotBits) return;  // the slot goes on in the next run
        // A slot read to its end here has a stop bit low: the run that ends it is its start bit's
        // (low), or a fresh one Take left, which a high run holding both stop bits is not. The
        // next read goes on after them, the search for a long run measuring the rest of the run
        // afresh.
        Failed();
        if (taken == run.bits) return;
        if (m_step == Step::kSeekLong) {
            from = after(taken);
            run = m_measure.Measure(end - from);
            taken = 0;
        }
    }
}

}  // namespace

void CDmxRunMeasure::Reset(LONGLONG bitTime)
{
    m_bitTime = bitTime;
    m_short.fill({kNoBit, 0});
    for (size_t samples = 0; samples < m_short.size(); ++samples) {
        const DmxRunBits run = Measure(static_cast<LONGLONG>(samples));  // divided: not in the table yet
        if (run.bits > kShortRunBits) break;
        if (run.bits > 0) m_short[samples] = {static_cast<uint8_t>(run.bits), static_cast<uint16_t>(run.bitLength)};
    }
}

void CDmx512Decoder::ApplySettings(const CDmx512Settings& settings) { line.busIndex = settings.bus; }

BOOL CDmx512Decoder::LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }

BOOL CDmx512Decoder::Decode(const CDmx512Settings& settings, const DecodeContext& context)
{
    items.Clear();
    const LONGLONG bitTime = static_cast<LONGLONG>(context.sampleRate) / static_cast<LONGLONG>(kDmxBitRate);
    if (bitTime < 1) return FALSE;
    m_measure.Reset(bitTime);
    // At most a slot (four items and a filler) every 11 bits: reserved once (up to a bound), the
    // timeline seldom moves while it grows; reserved memory that is never written costs nothing.
    items.Reserve(
        static_cast<size_t>(std::min(context.end / (kSlotBits * bitTime) * kItemsPerSlot, kMaxReservedItems)));
    if (context.end <= 0) return TRUE;
    CRunRead read(items, m_measure, settings.polarity == kDmxDataMinus);
    CRunWalk(line, 0, context.end).ForEach([&](LONGLONG start, LONGLONG end, bool high) __attribute__((always_inline)) {
        read.Take(start, end, high);
    });
    return TRUE;
}
