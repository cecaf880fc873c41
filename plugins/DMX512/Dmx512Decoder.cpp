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
// The bits from bit k of a slot on, for k up to its data's end: a run from there flips them.
constexpr DWORD kFlipFrom[kStopFrom + 1] = {~0u << 0, ~0u << 1, ~0u << 2, ~0u << 3, ~0u << 4,
                                            ~0u << 5, ~0u << 6, ~0u << 7, ~0u << 8, ~0u << 9};
constexpr LONGLONG kMaxReservedItems = LONGLONG{1} << 24;
// Runs of up to this many bits, and this many samples, are measured from the table.
constexpr LONGLONG kShortRunBits = 32;
constexpr LONGLONG kMaxShortRun = 4096;

}  // namespace

void CDmxRunMeasure::Reset(LONGLONG bitTime)
{
    m_bitTime = bitTime;
    const auto count = static_cast<size_t>(std::min(bitTime * kShortRunBits, kMaxShortRun)) + 1;
    m_short.resize(count);
    m_shortBits.resize(count);
    for (size_t samples = 0; samples < count; ++samples) {
        const DmxRunBits run = Divide(static_cast<LONGLONG>(samples));
        m_short[samples] = {static_cast<uint16_t>(run.bits), static_cast<uint16_t>(run.bitLength)};
        m_shortBits[samples] = static_cast<uint8_t>(CountedBits(static_cast<LONGLONG>(samples)));
    }
    m_table = Table(*this);
}

DmxRunBits CDmxRunMeasure::Divide(LONGLONG samples) const
{
    // Counted from half a bit time on, rounded to the nearest number of bits.
    const LONGLONG bits = QuickDivide(samples + m_bitTime / 2, m_bitTime);
    if (bits == 0) return {};
    return {bits, bits == 1 ? samples : QuickDivide(samples, bits)};
}

uint32_t CDmxRunMeasure::CountedBits(LONGLONG samples) const
{
    const LONGLONG bits = Divide(samples).bits;
    if (bits == 0) return kNoBit;
    return static_cast<uint32_t>(std::min<LONGLONG>(bits, kMostCounted));
}

void CDmx512Decoder::ApplySettings(const CDmx512Settings& settings) { line.busIndex = settings.bus; }

BOOL CDmx512Decoder::LoadBuses(const DecodeContext& context) { return CheckBusWidth(line, 1, context); }

// The read over the line's runs, a run at a time, with what it has read so far. Decode keeps it
// in a local, apart from the members the item stores write, so that the compiler need not reload
// it after each store.
struct CDmx512Decoder::RunRead {
    RunRead(CDmx512Decoder& decoder, const CDmxRunMeasure::Table& measure, bool inverted)
        : decoder(decoder),
          measure(measure),
          inverted(inverted)
    {}

    // The next run, from where the last one ended. Most runs of a busy line are a slot's start
    // bit, its data bits or the run holding its stop bits: those are read here; the rest, and
    // the runs that end a read, in TakeRun.
    [[gnu::always_inline]] void Take(LONGLONG start, LONGLONG end, bool high)
    {
        const uint32_t bits = measure.ShortBits(end - start);
        if (slot.read + bits <= kStopFrom) {
            // Data bits of the slot being read (outside a slot slot.read is too large for any):
            // the slot goes on in the next run, at the other level.
            slot.bits ^= kFlipFrom[slot.read];
            slot.read += bits;
            return;
        }
        const bool low = high == inverted;
        if (step == Step::kSlot) {
            if (!low && slot.read <= kStopFrom) {
                // A high run holding both stop bits, from the data's end on (or from its start,
                // where the data ended with the run before: the only way a slot with its stop
                // bits high reads up to them in the runs before).
                const DmxRunBits run = measure.Measure(end - start);
                const LONGLONG take = kSlotBits - slot.read;
                if (run.bits >= take) {
                    slot.bits |= ~DWORD{0} << slot.read;
                    slot.dataEnd = start + run.bitLength * (kStopFrom - slot.read);
                    EmitSlot(take < run.bits ? start + run.bitLength * take : end);
                    return;
                }
            }
        } else if (step == Step::kStartBit && low) {
            const DmxRunBits run = measure.Measure(end - start);
            if (run.bits > 0 && run.bits <= kStopFrom) {
                // The start bit, and data bits if the run holds more (up to the data's end).
                slot = {start, run.bits > kDataFrom ? start + run.bitLength : end, end, 0, run.bits};
                step = Step::kSlot;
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
    void Failed() { Await(inPacket ? Step::kSeekLong : Step::kStartBit); }
    // A step other than a slot's bits: slot.read then too large for any data bits.
    void Await(Step next)
    {
        step = next;
        slot.read = kNoSlot;
    }
    // The slot read whole, its stop bits' run ending at `end`.
    [[gnu::always_inline]] void EmitSlot(LONGLONG end)
    {
        decoder.EmitSlot(slot, end, inPacket ? kDmxDataFrame : kDmxStartFrame);
        inPacket = true;
        Await(Step::kStartBit);  // in the next run: the stop bits' one is high
    }

    CDmx512Decoder& decoder;
    const CDmxRunMeasure::Table measure;  // a copy, in locals
    const bool inverted;
    // Every decode starts as if in a packet: the slots before the first BREAK are found from the
    // first long run on, so the same capture decodes the same every time.
    bool inPacket = true;
    static constexpr LONGLONG kNoSlot = LONGLONG{1} << 20;  // slot.read while no slot is read
    Step step = Step::kSeekLong;
    Slot slot{0, 0, 0, 0, kNoSlot};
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
    RunRead read(*this, m_measure.Held(), settings.polarity == kDmxDataMinus);
    CRunWalk(line, 0, context.end).ForEach([&](LONGLONG start, LONGLONG end, bool high) {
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
            inPacket = false;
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
    const LONGLONG readBefore = slot.read;
    const LONGLONG take = std::min(place.measured.bits - place.taken, kSlotBits - slot.read);
    const DWORD fromRead = ~DWORD{0} << slot.read;
    slot.bits = low ? slot.bits & ~fromRead : slot.bits | fromRead;
    slot.read += take;
    place.taken += take;
    // A field's end inside the run: where its last bit ends.
    if (readBefore < kDataFrom && slot.read >= kDataFrom)
        slot.dataStart = place.After(takenBefore + kDataFrom - readBefore, end);
    if (readBefore < kStopFrom && slot.read >= kStopFrom)
        slot.dataEnd = place.After(takenBefore + kStopFrom - readBefore, end);
    return slot.read == kSlotBits ? SlotRead::kRead : SlotRead::kMore;
}

void CDmx512Decoder::EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd)
{
    items.AppendGroup(ResultItem{kDmxBreakFrame, 0, breakStart, mabEnd},
                      ResultItem{kDmxBreakItem, 0, breakStart, mabStart}, ResultItem{kDmxMabItem, 0, mabStart, mabEnd});
}
