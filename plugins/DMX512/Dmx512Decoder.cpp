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
// Runs of up to this many bits, and this many samples, are measured from the table.
constexpr LONGLONG kShortRunBits = 32;
constexpr LONGLONG kMaxShortRun = 4096;

}  // namespace

void CDmxRunMeasure::Reset(LONGLONG bitTime)
{
    m_bitTime = bitTime;
    m_short.resize(static_cast<size_t>(std::min(bitTime * kShortRunBits, kMaxShortRun)) + 1);
    for (size_t samples = 0; samples < m_short.size(); ++samples) {
        const DmxRunBits run = Divide(static_cast<LONGLONG>(samples));
        m_short[samples] = {static_cast<uint16_t>(run.bits), static_cast<uint16_t>(run.bitLength)};
    }
    m_shortRuns = m_short.data();
    m_shortCount = m_short.size();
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

// Inline in the run handler: a call would send the slot's fields through memory.
[[gnu::always_inline]] inline void CDmx512Decoder::EmitSlot(const Slot& slot, LONGLONG end, int frameType)
{
    items.AppendGroup(ResultItem{frameType, 0, slot.start, end}, ResultItem{kDmxBeginItem, 0, slot.start, slot.dataStart},
                      ResultItem{kDmxDataItem, static_cast<int>((slot.bits >> kDataFrom) & 0xFF), slot.dataStart,
                                 slot.dataEnd},
                      ResultItem{kDmxEndItem, 0, slot.dataEnd, end});
}

BOOL CDmx512Decoder::Decode(const CDmx512Settings& settings, const DecodeContext& context)
{
    items.Clear();
    const bool inverted = settings.polarity == kDmxDataMinus;
    const LONGLONG bitTime = static_cast<LONGLONG>(context.sampleRate) / static_cast<LONGLONG>(kDmxBitRate);
    if (bitTime < 1) return FALSE;
    m_measure.Reset(bitTime);
    // At most a slot (four items and a filler) every 11 bits: reserved once (up to a bound), the
    // timeline seldom moves while it grows; reserved memory that is never written costs nothing.
    items.Reserve(static_cast<size_t>(std::min(context.end / (kSlotBits * bitTime) * kItemsPerSlot, kMaxReservedItems)));
    if (context.end <= 0) return TRUE;
    // Every decode starts as if in a packet: the slots before the first BREAK are found from the
    // first long run on, so the same capture decodes the same every time.
    bool inPacket = true;
    Step step = Step::kSeekLong;
    Place place;
    Slot slot;
    LONGLONG breakStart = -1;  // a BREAK read, its MAB the next run
    LONGLONG mabStart = 0;
    const CDmxRunMeasure& measure = m_measure;
    // After a read that failed inside a packet the slots are found again from a run longer than a
    // slot on, read afresh; after a BREAK and its MAB the first slot is looked for at once.
    const auto failed = [&] { step = inPacket ? Step::kSeekLong : Step::kStartBit; };
    CRunWalk(line, 0, context.end).ForEach([&](LONGLONG start, LONGLONG end, bool high) {
        const bool low = high == inverted;
        place = {start, measure.Measure(end - start), 0};
        if (breakStart >= 0) {
            if (place.measured.bits > 0) {
                EmitBreak(breakStart, mabStart, end);
                inPacket = false;
            }
            breakStart = -1;
            failed();
            return;
        }
        // A run may hold the end of one read and the start of the next.
        for (;;) {
            switch (step) {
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
                switch (ReadSlotRun(slot, place, end, low)) {
                case SlotRead::kMore: return;
                case SlotRead::kFailed: failed(); return;
                case SlotRead::kBreak:
                    breakStart = place.from;
                    mabStart = end;
                    return;
                case SlotRead::kRead:
                    if ((slot.bits >> kStopFrom) == kStopsHigh) {
                        EmitSlot(slot, place.After(place.taken, end), inPacket ? kDmxDataFrame : kDmxStartFrame);
                        inPacket = true;
                        step = Step::kStartBit;  // in the next run: the stop bits' one is high
                        return;
                    }
                    // Stop bits not both high: the next read goes on after them, the search for a
                    // long run measuring the rest of the run afresh.
                    failed();
                    if (place.taken == place.measured.bits) return;
                    if (step == Step::kSeekLong) {
                        const LONGLONG from = place.After(place.taken, end);
                        place = {from, measure.Measure(end - from), 0};
                    }
                    continue;
                }
            }
        }
    });
    return TRUE;
}

inline CDmx512Decoder::SlotRead CDmx512Decoder::ReadSlotRun(Slot& slot, Place& place, LONGLONG end, bool low)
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
    if (!low) slot.bits |= ((DWORD{1} << take) - 1) << slot.read;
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
