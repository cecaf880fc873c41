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
[[gnu::always_inline]] inline void CDmx512Decoder::EmitSlot(const SlotFields& slot)
{
    items.AppendGroup(ResultItem{m_inPacket ? kDmxDataFrame : kDmxStartFrame, 0, slot.start, slot.end},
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
    EmitSlot(slot);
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

inline bool CDmx512Decoder::MeasureHeldSlot(LONGLONG start, const LONGLONG* changes, int count, HeldSlot* slot) const
{
    if (count == 0) return false;
    // The changes of a line of one channel alternate its level: from the start bit's fall the
    // runs are low, high, low and so on. A slot that reads right has every low run (the start
    // bit's first) ending by its stop bits, and ends in the high run that holds both of them; a
    // high run ending between them, a run without a whole bit or a low one reaching into the stop
    // bits (a BREAK among them) is left to the run by run read.
    LONGLONG runStart = start;
    LONGLONG runEnd = changes[0];
    DmxRunBits run = m_measure.Measure(runEnd - start);
    if (run.bits == 0 || run.bits > kStopFrom) return false;
    const LONGLONG dataStart = run.bits > kDataFrom ? start + run.bitLength * kDataFrom : runEnd;
    LONGLONG read = run.bits;  // the slot's bits before the run being read
    DWORD high = 0;            // bit k: the slot's bit k is high
    for (int k = 1; k < count; k += 2) {
        runStart = runEnd;
        runEnd = changes[k];
        run = m_measure.Measure(runEnd - runStart);
        if (run.bits == 0) return false;
        if (read + run.bits > kStopFrom) {
            if (read + run.bits < kSlotBits) return false;
            // The data bits this run holds, and where its stop bits begin and end (the run's end
            // once every bit is read, as ReadBits leaves the position).
            const LONGLONG take = kSlotBits - read;
            high |= ((DWORD{1} << (kStopFrom - read)) - 1) << read;
            const LONGLONG end = take < run.bits ? runStart + run.bitLength * take : runEnd;
            slot->fields = {start, dataStart, runStart + run.bitLength * (kStopFrom - read), end,
                            static_cast<int>((high >> kDataFrom) & 0xFF)};
            slot->stopRun = {runStart, runEnd, run.bits, run.bitLength, true};
            slot->stopTaken = take;
            slot->changes = k + 1;
            return true;
        }
        high |= ((DWORD{1} << run.bits) - 1) << read;
        read += run.bits;
        if (k + 1 == count) return false;
        runStart = runEnd;
        runEnd = changes[k + 1];
        run = m_measure.Measure(runEnd - runStart);
        if (run.bits == 0 || read + run.bits > kStopFrom) return false;
        read += run.bits;
    }
    return false;
}

bool CDmx512Decoder::ReadHeldSlots(RunCursor& cursor, LONGLONG* pos)
{
    LONGLONG start = *pos;
    if (start != cursor.knownAt || cursor.knownLevel || cursor.run.Holds(start)) return false;
    const CBusReader::HeldChanges ahead = cursor.walk.HeldAfter(start);
    HeldSlot slot;  // the slot read last (a slot that does not read leaves it)
    if (!MeasureHeldSlot(start, ahead.positions, ahead.count, &slot)) return false;
    int taken = 0;  // the changes held that the slots emitted take
    do {
        EmitSlot(slot.fields);
        m_inPacket = true;
        taken += slot.changes;
        // The next start bit is the fall that ends the stop bits' run, where the run-by-run read
        // seeks it too; from the capture end on that read decides.
        start = slot.stopRun.end;
    } while (start < m_end && MeasureHeldSlot(start, ahead.positions + taken, ahead.count - taken, &slot));
    // Where the run-by-run read of the last slot leaves the walk: in its stop bits' run, the
    // change that ends it read.
    cursor.walk.Skip(taken);
    cursor.run = slot.stopRun;
    cursor.consumed = slot.stopTaken;
    cursor.knownAt = slot.stopRun.end;
    cursor.knownLevel = false;
    *pos = slot.fields.end;
    return true;
}

void CDmx512Decoder::EmitBreak(LONGLONG breakStart, LONGLONG mabStart, LONGLONG mabEnd)
{
    items.AppendGroup(ResultItem{kDmxBreakFrame, 0, breakStart, mabEnd},
                      ResultItem{kDmxBreakItem, 0, breakStart, mabStart}, ResultItem{kDmxMabItem, 0, mabStart, mabEnd});
}
