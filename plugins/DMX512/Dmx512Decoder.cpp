#include "Dmx512Decoder.h"

#include <algorithm>

#include "shared/QuickDivide.h"

namespace {

constexpr LONGLONG kBreakMoreThanBits = 22;  // a BREAK lasts at least 22.5 bit times (90 us)
constexpr LONGLONG kLongPulseBits = 10;      // longer than a slot: the line is between slots
constexpr LONGLONG kDataFrom = 1;            // a slot: its start bit, eight data bits and two stop bits
constexpr LONGLONG kStopFrom = kDataFrom + 8;
constexpr LONGLONG kSlotBits = kStopFrom + 2;
constexpr DWORD kStopsHigh = 3;
constexpr LONGLONG kItemsPerSlot = 5;
constexpr LONGLONG kMaxReservedItems = LONGLONG{1} << 24;
constexpr LONGLONG kShortRunBits = 30;  // runs up to this many bits are measured from the table

}  // namespace

void CDmxRunMeasure::Reset(LONGLONG bitTime)
{
    m_bitTime = bitTime;
    size_t samples = 0;
    for (DmxRunBits run;
         samples < m_short.size() && (run = Divide(static_cast<LONGLONG>(samples))).bits <= kShortRunBits; ++samples)
        m_short[samples] = {static_cast<uint8_t>(run.bits > 0 ? run.bits : kNoBit),
                            static_cast<uint16_t>(run.bitLength)};
    std::fill(m_short.begin() + static_cast<std::ptrdiff_t>(samples), m_short.end(), ShortRun{kNoBit, 0});
}

DmxRunBits CDmxRunMeasure::Divide(LONGLONG samples) const
{
    // Counted from half a bit time on, rounded to the nearest number of bits.
    const LONGLONG bits = QuickDivide(samples + m_bitTime / 2, m_bitTime);
    if (bits == 0) return {};
    return {bits, bits == 1 ? samples : QuickDivide(samples, bits)};
}

void CDmx512Decoder::ApplySettings(const CDmx512Settings& settings) { line.busIndex = settings.bus; }

BOOL CDmx512Decoder::LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }

// The read over the line's runs, a run at a time, with what it has read so far. Decode keeps it
// in a local, apart from the members the item stores write, so that the compiler need not reload
// it after each store.
struct CDmx512Decoder::RunRead {
    RunRead(CDmx512Decoder& decoder, bool inverted) : decoder(decoder), measure(decoder.m_measure), inverted(inverted)
    {}

    // The next run, from where the last one ended. Most runs of a busy line are a slot's start
    // bit, its data bits or the run holding its stop bits: those are read here; the rest, and
    // the runs that end a read, in TakeRun.
    [[gnu::always_inline]] void Take(LONGLONG start, LONGLONG end, bool high)
    {
        const LONGLONG samples = end - start;
        const uint32_t bits = measure.Bits(samples);
        const DWORD unreadAfter = slot.unread << bits;
        if ((unreadAfter & kDataEndBit) != 0) [[likely]] {
            // Data bits of the slot being read (outside a slot none are unread): the slot goes
            // on in the next run, at the other level.
            slot.bits ^= slot.unread;
            slot.unread = unreadAfter;
            return;
        }
        const bool low = high == inverted;
        if (low) {
            if (step == Step::kStartBit && bits <= kStopFrom) {
                // The start bit, and data bits if the run holds more (up to the data's end).
                slot = {start, start + measure.BitLength(samples), 0, 0, ~DWORD{0} << bits};
                step = Step::kSlot;
                return;
            }
        } else if ((slot.unread & kDataEndBit) != 0) {
            // A high run holding both stop bits, from the data's end on (or from its start,
            // where the data ended with the run before: the only way a slot with its stop bits
            // high reads up to them in the runs before).
            const DmxRunBits run = bits != CDmxRunMeasure::kNoBit ? DmxRunBits{bits, measure.BitLength(samples)}
                                                                  : measure.Measure(samples);
            const LONGLONG read = slot.Read();
            const LONGLONG take = kSlotBits - read;
            if (run.bits >= take) {
                slot.bits |= slot.unread;
                slot.dataEnd = start + run.bitLength * (kStopFrom - read);
                EmitSlot(take < run.bits ? start + run.bitLength * take : end);
                return;
            }
        }
        TakeRun(start, end, low);
    }

private:
    // Where the read stands in a run: measured from `from` (its start, or a place inside it where
    // a read stopped and a fresh one begins), `taken` of its bits read.
    struct Place {
        LONGLONG from = 0;
        DmxRunBits measured;
        LONGLONG taken = 0;
        // Where its bits up to `taken` end: inside the run while bits are left, else its end.
        LONGLONG After(LONGLONG bitsTaken, LONGLONG runEnd) const
        {
            return bitsTaken < measured.bits ? from + measured.bitLength * bitsTaken : runEnd;
        }
    };
    enum class SlotRead { kMore, kRead, kFailed, kBreak };

    [[gnu::always_inline]] void TakeRun(LONGLONG start, LONGLONG end, bool low);
    // The slot's bits in the place's run (at `low`, ending at `end`), as many as it holds up to
    // the slot's end: kMore when the slot goes on in the next run; kRead with the slot's bits all
    // read (the place left after them); kFailed at a fresh run without a whole bit, kBreak at a
    // BREAK.
    [[gnu::always_inline]] SlotRead ReadSlotRun(Place& place, LONGLONG end, bool low);
    // After a read that failed inside a packet the slots are found again from a run longer than a
    // slot on, read afresh; after a BREAK and its MAB the first slot is looked for at once.
    void Failed() { Await(frame == kDmxDataFrame ? Step::kSeekLong : Step::kStartBit); }
    // A step other than a slot's bits: none of a slot's bits unread.
    void Await(Step next)
    {
        step = next;
        slot.unread = 0;
    }
    // The slot read whole, its stop bits' run ending at `end`.
    [[gnu::always_inline]] void EmitSlot(LONGLONG end)
    {
        decoder.EmitSlot(slot, end, frame);
        frame = kDmxDataFrame;
        Await(Step::kStartBit);  // in the next run: the stop bits' one is high
    }

    CDmx512Decoder& decoder;
    const CDmxRunMeasure& measure;
    const bool inverted;
    // The next slot's frame: a data frame inside a packet, the start code's after a BREAK. Every
    // decode starts as if in a packet: the slots before the first BREAK are found from the first
    // long run on, so the same capture decodes the same every time.
    int frame = kDmxDataFrame;
    static constexpr DWORD kDataEndBit = DWORD{1} << kStopFrom;
    Step step = Step::kSeekLong;
    Slot slot;
    LONGLONG breakStart = 0;  // the BREAK before the MAB (kMab)
    LONGLONG mabStart = 0;
};

// Inline in the run read: a call would send the slot's fields through memory.
[[gnu::always_inline]] inline void CDmx512Decoder::EmitSlot(const Slot& slot, LONGLONG end, int frameType)
{
    items.AppendGroup(
        ResultItem{frameType, 0, slot.start, end}, ResultItem{kDmxBeginItem, 0, slot.start, slot.dataStart},
        ResultItem{kDmxDataItem, static_cast<int>((slot.bits >> kDataFrom) & 0xFF), slot.dataStart, slot.dataEnd},
        ResultItem{kDmxEndItem, 0, slot.dataEnd, end});
}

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
    RunRead read(*this, settings.polarity == kDmxDataMinus);
    CRunWalk(line, 0, context.end).ForEach([&](LONGLONG start, LONGLONG end, bool high) __attribute__((always_inline)) {
        read.Take(start, end, high);
    });
    return TRUE;
}

inline void CDmx512Decoder::RunRead::TakeRun(LONGLONG start, LONGLONG end, bool low)
{
    Place place{start, measure.Measure(end - start), 0};
    if (step == Step::kMab) {
        if (place.measured.bits > 0) {
            decoder.EmitBreak(breakStart, mabStart, end);
            frame = kDmxStartFrame;
        }
        Failed();
        return;
    }
    // A run may hold the end of one read and the start of the next.
    for (;;) {
        switch (step) {
        case Step::kMab: return;  // left above
        case Step::kSeekLong:
            if (place.measured.bits <= kLongPulseBits) return;
            step = Step::kStartBit;
            [[fallthrough]];
        case Step::kStartBit:
            // The start bit is the next logical 0.
            if (!low) return;
            slot = {place.After(place.taken, end)};
            slot.SetRead(0);
            step = Step::kSlot;
            [[fallthrough]];
        case Step::kSlot:
            switch (ReadSlotRun(place, end, low)) {
            case SlotRead::kMore: return;
            case SlotRead::kFailed: Failed(); return;
            case SlotRead::kBreak:
                breakStart = place.from;
                mabStart = end;
                Await(Step::kMab);
                return;
            case SlotRead::kRead:
                if (((slot.bits >> kStopFrom) & kStopsHigh) == kStopsHigh) {
                    EmitSlot(place.After(place.taken, end));
                    return;
                }
                // Stop bits not both high: the next read goes on after them, the search for a
                // long run measuring the rest of the run afresh.
                Failed();
                if (place.taken == place.measured.bits) return;
                if (step == Step::kSeekLong) {
                    const LONGLONG from = place.After(place.taken, end);
                    place = {from, measure.Measure(end - from), 0};
                }
                continue;
            }
        }
    }
}

inline CDmx512Decoder::RunRead::SlotRead CDmx512Decoder::RunRead::ReadSlotRun(Place& place, LONGLONG end, bool low)
{
    // A read going on inside a run has measured it; a fresh run is tested here.
    if (place.taken == 0) {
        if (place.measured.bits == 0) return SlotRead::kFailed;
        // A BREAK ends whatever slot was being read.
        if (low && place.measured.bits > kBreakMoreThanBits) return SlotRead::kBreak;
    }
    const LONGLONG takenBefore = place.taken;
    const LONGLONG readBefore = slot.Read();
    const LONGLONG take = std::min(place.measured.bits - place.taken, kSlotBits - readBefore);
    slot.bits = low ? slot.bits & ~slot.unread : slot.bits | slot.unread;
    const LONGLONG read = readBefore + take;
    slot.SetRead(read);
    place.taken += take;
    // A field's end inside the run: where its last bit ends.
    if (readBefore < kDataFrom && read >= kDataFrom)
        slot.dataStart = place.After(takenBefore + kDataFrom - readBefore, end);
    if (readBefore < kStopFrom && read >= kStopFrom)
        slot.dataEnd = place.After(takenBefore + kStopFrom - readBefore, end);
    return read == kSlotBits ? SlotRead::kRead : SlotRead::kMore;
}

void CDmx512Decoder::EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd)
{
    items.AppendGroup(ResultItem{kDmxBreakFrame, 0, breakStart, mabEnd},
                      ResultItem{kDmxBreakItem, 0, breakStart, mabStart}, ResultItem{kDmxMabItem, 0, mabStart, mabEnd});
}
