#include "Dmx512Decoder.h"

#include <algorithm>

#include "LongPulse.h"
#include "shared/QuickDivide.h"

namespace {

constexpr LONGLONG kBreakMoreThanBits = 22;  // a BREAK lasts at least 22.5 bit times (90 us)
constexpr LONGLONG kLongPulseBits = 10;      // longer than a slot: the line is between slots
constexpr LONGLONG kDataFrom = 1;            // a slot: its start bit, eight data bits and two stop bits
constexpr LONGLONG kStopFrom = kDataFrom + 8;
constexpr unsigned kStopBits = 2;
constexpr LONGLONG kSlotBits = kStopFrom + kStopBits;
constexpr DWORD kStopsHigh = (DWORD{1} << kStopBits) - 1;
constexpr LONGLONG kItemsPerSlot = 5;
// The bits from bit k of a slot on (for k up to its data's end): each run flips them.
constexpr uint32_t kHighFrom[kStopFrom + 1] = {~0u << 0, ~0u << 1, ~0u << 2, ~0u << 3, ~0u << 4,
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

BOOL CDmx512Decoder::Decode(const CDmx512Settings& settings, const DecodeContext& context)
{
    items.Clear();
    m_inverted = settings.polarity == kDmxDataMinus;
    m_end = context.end;
    m_bitTime = static_cast<LONGLONG>(context.sampleRate) / static_cast<LONGLONG>(kDmxBitRate);
    if (m_bitTime < 1) return FALSE;
    m_measure.Reset(m_bitTime);
    // At most a slot (four items and a filler) every 11 bits: reserved once (up to a bound), the
    // timeline seldom moves while it grows; reserved memory that is never written costs nothing.
    items.Reserve(static_cast<size_t>(std::min(m_end / (kSlotBits * m_bitTime) * kItemsPerSlot, kMaxReservedItems)));
    // Every decode starts as if in a packet: the slots before the first BREAK are found from the
    // first long run on, so the same capture decodes the same every time.
    m_inPacket = true;
    // The walk's cursor and position in locals for the whole decode (see RunCursor).
    RunCursor cursor;
    cursor.walk = CChangeWalk(&line);
    LONGLONG pos = 0;
    bool failed = true;
    while (pos < m_end) {
        if (failed && m_inPacket) {
            SeekLongPulse(&pos, m_end, kLongPulseBits, LongPulseStop::kRunStart, [&](LONGLONG* at) {
                cursor.run.bits = 0;
                ReadLevelRun(cursor, at);
                return MeasuredRun{cursor.run.start, cursor.run.end, cursor.run.bits};
            });
            // The slot read that follows takes the long run afresh, with the BREAK test.
            cursor.run = {};
            cursor.consumed = 0;
        }
        failed = !ReadSlot(cursor, &pos);
    }
    return TRUE;
}

bool CDmx512Decoder::ReadLevelRunRead(RunCursor& cursor, LONGLONG* pos) const
{
    if (*pos >= m_end) return false;
    const bool level = *pos == cursor.knownAt ? cursor.knownLevel : LogicalLevel(*pos);
    const LONGLONG start = *pos;
    int value = 0;
    if (cursor.walk.Next(pos, &value)) {
        cursor.knownAt = *pos;
        cursor.knownLevel = (value != 0) != m_inverted;
    } else {
        *pos = m_end;
    }
    return TakeRun(start, level, *pos, &cursor.run);
}

inline CDmx512Decoder::BitsRead CDmx512Decoder::ReadBits(RunCursor& cursor, LONGLONG* pos, LONGLONG* start,
                                                         unsigned count, DWORD* bits) const
{
    LONGLONG available = 0;
    if (cursor.run.Holds(*pos)) {
        *start = cursor.run.start + cursor.run.bitLength * cursor.consumed;
        *pos = cursor.run.end;
        available = cursor.run.bits - cursor.consumed;
    } else {
        *start = *pos;
    }
    DWORD read = 0;
    unsigned pushed = 0;
    while (pushed < count) {
        if (available <= 0) {
            cursor.consumed = 0;
            if (!ReadLevelRun(cursor, pos)) return BitsRead::kFailed;
            // A BREAK ends whatever slot was being read.
            if (cursor.run.bits > kBreakMoreThanBits && !cursor.run.level) return BitsRead::kBreak;
            available = cursor.run.bits;
        }
        const unsigned take = static_cast<unsigned>(std::min<LONGLONG>(available, count - pushed));
        if (cursor.run.level) read |= ((DWORD{1} << take) - 1) << pushed;
        cursor.consumed += take;
        available -= take;
        pushed += take;
    }
    *bits = read;
    *pos = available > 0 ? cursor.run.start + cursor.run.bitLength * cursor.consumed : cursor.run.end;
    return BitsRead::kRead;
}

void CDmx512Decoder::ReadBreak(RunCursor& cursor, LONGLONG* pos)
{
    // The run after the BREAK is the MAB.
    const LONGLONG breakStart = cursor.run.start;
    const LONGLONG mabStart = cursor.run.end;
    if (!ReadLevelRun(cursor, pos)) return;
    EmitBreak(breakStart, mabStart, cursor.run.end);
    m_inPacket = false;
}

bool CDmx512Decoder::SeekStartBit(RunCursor& cursor, LONGLONG* pos) const
{
    // The start bit is the next logical 0: where the line is low, else at its next change.
    const bool inRun = cursor.run.Holds(*pos);
    if (inRun ? !cursor.run.level : *pos == cursor.knownAt ? !cursor.knownLevel : !LogicalLevel(*pos)) return true;
    // A run read ends at the change read last, the level after it known.
    if (inRun && cursor.run.end == cursor.knownAt) {
        *pos = cursor.run.end;
        return true;
    }
    if (*pos == cursor.knownAt) {
        int value = 0;
        if (!cursor.walk.Next(pos, &value)) return false;  // at the capture end
        cursor.knownAt = *pos;
        cursor.knownLevel = (value != 0) != m_inverted;
        return true;
    }
    return line.Next(pos) != FALSE;
}

// Inline in both slot reads: kept apart, each slot's fields would go through memory.
[[gnu::always_inline]] inline void CDmx512Decoder::EmitSlot(const SlotFields& slot, int frameType)
{
    items.AppendGroup(ResultItem{frameType, 0, slot.start, slot.end},
                      ResultItem{kDmxBeginItem, 0, slot.start, slot.dataStart},
                      ResultItem{kDmxDataItem, slot.value, slot.dataStart, slot.dataEnd},
                      ResultItem{kDmxEndItem, 0, slot.dataEnd, slot.end});
}

bool CDmx512Decoder::ReadSlot(RunCursor& cursor, LONGLONG* pos)
{
    if (!SeekStartBit(cursor, pos)) return false;
    if (ReadHeldSlots(cursor, pos)) return true;
    SlotFields slot;
    const BitsRead read = ReadSlotFields(cursor, pos, &slot);
    if (read == BitsRead::kBreak) ReadBreak(cursor, pos);
    if (read != BitsRead::kRead) return false;
    EmitSlot(slot, m_inPacket ? kDmxDataFrame : kDmxStartFrame);
    m_inPacket = true;
    return true;
}

CDmx512Decoder::BitsRead CDmx512Decoder::ReadSlotFields(RunCursor& cursor, LONGLONG* pos, SlotFields* slot) const
{
    LONGLONG start = 0;
    DWORD bits = 0;
    BitsRead read = ReadBits(cursor, pos, &start, 1, &bits);
    if (read != BitsRead::kRead) return read;
    if ((bits & 1) != 0) return BitsRead::kFailed;
    slot->start = start;
    read = ReadBits(cursor, pos, &start, 8, &bits);
    if (read != BitsRead::kRead) return read;
    slot->dataStart = start;
    slot->dataEnd = *pos;
    slot->value = static_cast<int>(bits);
    read = ReadBits(cursor, pos, &start, kStopBits, &bits);
    if (read != BitsRead::kRead) return read;
    // Both stop bits high.
    if (bits != kStopsHigh) return BitsRead::kFailed;
    slot->end = *pos;
    return BitsRead::kRead;
}

template <bool kNearEnd>
inline bool CDmx512Decoder::MeasureHeldSlot(const CDmxRunMeasure::Table& measure, LONGLONG start,
                                            const LONGLONG* changes, const LONGLONG* last, HeldSlot* slot)
{
    // The changes of a line of one channel alternate its level: from the start bit's fall the
    // runs are low, high, low and so on. A slot that reads right has every low run (the start
    // bit's first) ending by its stop bits, and ends in the high run that holds both of them; a
    // high run ending between them, a run without a whole bit or a low one reaching into the stop
    // bits (a BREAK among them) is left to the run by run read. Every run has a bit, so the runs
    // up to the stop bits' one take kMostSlotChanges changes at most.
    if (kNearEnd && changes == last) return false;
    const LONGLONG* at = changes;
    LONGLONG runStart = start;
    uint32_t read = measure.Bits(*at - start);  // the slot's bits before the run being read
    if (read - 1 >= kStopFrom) return false;    // none, or into the stop bits
    const bool startRunHoldsData = read > kDataFrom;
    // Bit k: the slot's bit k is high. Each run flips the level of every bit from its first on,
    // so the bits of the runs read hold their run's level.
    uint32_t high = 0;
    uint32_t bits = 0;
    for (;;) {
        // A high run: a data bit's or the stop bits' own.
        if (kNearEnd && at + 1 == last) return false;
        runStart = *at++;
        bits = measure.Bits(*at - runStart);
        high ^= kHighFrom[read];
        if (read + bits > kStopFrom) break;
        read += bits;
        // A low run, inside the data bits.
        if (kNearEnd && at + 1 == last) return false;
        const LONGLONG lowStart = *at++;
        bits = measure.Bits(*at - lowStart);
        if (read + bits > kStopFrom) return false;
        high ^= kHighFrom[read];
        read += bits;
    }
    if (bits == CDmxRunMeasure::kNoBit || read + bits < kSlotBits) return false;
    // The data bits the stop bits' run holds, and where its stop bits begin and end (the run's
    // end once every bit is read, as ReadBits leaves the position).
    // Both ends measured, one taken: whether the start bit's run holds data bits is as random as
    // the data, and a branch on it would be mispredicted half the time.
    const LONGLONG startBitEnd = start + measure.Measure(changes[0] - start).bitLength * kDataFrom;
    const LONGLONG dataStart = startRunHoldsData ? startBitEnd : changes[0];
    const DmxRunBits stop = measure.Measure(*at - runStart);
    const LONGLONG take = kSlotBits - read;
    slot->fields = {start, dataStart, runStart + stop.bitLength * (kStopFrom - read),
                    take < stop.bits ? runStart + stop.bitLength * take : *at,
                    static_cast<int>((high >> kDataFrom) & 0xFF)};
    slot->stopEnd = at;
    slot->stopTaken = take;
    return true;
}

bool CDmx512Decoder::ReadHeldSlots(RunCursor& cursor, LONGLONG* pos)
{
    const LONGLONG start = *pos;
    if (start != cursor.knownAt || cursor.knownLevel || cursor.run.Holds(start)) return false;
    const CBusReader::HeldChanges ahead = cursor.walk.HeldAfter(start);
    const CDmxRunMeasure::Table measure = m_measure.Held();  // a copy, in locals
    const LONGLONG* const last = ahead.positions + ahead.count;
    HeldSlot slot;  // the slot read last (a slot that does not read leaves it)
    if (!MeasureHeldSlot<true>(measure, start, ahead.positions, last, &slot)) return false;
    // Only the first slot can follow a BREAK; set here, not at each slot, where the store would
    // make the compiler read the timeline's and the walk's fields afresh.
    const int firstFrame = m_inPacket ? kDmxDataFrame : kDmxStartFrame;
    m_inPacket = true;
    EmitSlot(slot.fields, firstFrame);
    // The next start bit is the fall that ends the stop bits' run, where the run-by-run read
    // seeks it too; from the capture end on that read decides. Away from the last change held
    // the loop need not watch for it.
    const LONGLONG end = m_end;
    const LONGLONG* const nearEnd = last - std::min<std::ptrdiff_t>(last - ahead.positions, kMostSlotChanges + 1);
    // Of the slots after the first only where their read leaves the walk is kept: their fields
    // stay in registers up to their items.
    const LONGLONG* stopEnd = slot.stopEnd;
    LONGLONG stopTaken = slot.stopTaken;
    LONGLONG slotEnd = slot.fields.end;
    // Inline, as EmitSlot: a call would send the slot's fields through memory.
    const auto emit = [&](const HeldSlot& next) __attribute__((always_inline))
    {
        EmitSlot(next.fields, kDmxDataFrame);
        stopEnd = next.stopEnd;
        stopTaken = next.stopTaken;
        slotEnd = next.fields.end;
    };
    for (HeldSlot next;
         stopEnd < nearEnd && *stopEnd < end && MeasureHeldSlot<false>(measure, *stopEnd, stopEnd + 1, last, &next);)
        emit(next);
    for (HeldSlot next;
         stopEnd >= nearEnd && *stopEnd < end && MeasureHeldSlot<true>(measure, *stopEnd, stopEnd + 1, last, &next);)
        emit(next);
    // Where the run-by-run read of the last slot leaves the walk: in its stop bits' run, the
    // change that ends it read.
    const LONGLONG stopStart = stopEnd[-1];
    cursor.walk.Skip(static_cast<int>(stopEnd + 1 - ahead.positions));
    const DmxRunBits stopRun = measure.Measure(*stopEnd - stopStart);
    cursor.run = {stopStart, *stopEnd, stopRun.bits, stopRun.bitLength, true};
    cursor.consumed = stopTaken;
    cursor.knownAt = *stopEnd;
    cursor.knownLevel = false;
    *pos = slotEnd;
    return true;
}

void CDmx512Decoder::EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd)
{
    items.AppendGroup(ResultItem{kDmxBreakFrame, 0, breakStart, mabEnd},
                      ResultItem{kDmxBreakItem, 0, breakStart, mabStart}, ResultItem{kDmxMabItem, 0, mabStart, mabEnd});
}
