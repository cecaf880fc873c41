#include "Ac97Decoder.h"

#include <array>
#include <tuple>
#include <vector>

#include "platform/core/Trace.h"

namespace {
constexpr int kTagBits = 16, kSlotBits = 20;
// Bits from the 16th on may be sampled after the next frame's SYNC rise.
constexpr int kBitsInsideTheLimit = 15;
}  // namespace

void CAc97Decoder::ApplySettings(const CAc97Settings& s)
{
    clock.busIndex = s.clockBus;
    sync.busIndex = s.syncBus;
    out.busIndex = s.outBus;
    in.busIndex = s.inBus;
}

BOOL CAc97Decoder::LoadBuses(const CAc97Settings& s, const DecodeContext& context)
{
    if (!s.useOut && !s.useIn) {
        VYN_TRACE("ac97", "neither SDATA_OUT nor SDATA_IN is in use");
        return FALSE;
    }
    return CheckBusWidth(clock, 1, context) && CheckBusWidth(sync, 1, context) &&
           (!s.useOut || CheckBusWidth(out, 1, context)) && (!s.useIn || CheckBusWidth(in, 1, context));
}

BOOL CAc97Decoder::Decode(const CAc97Settings& s, const DecodeContext& context)
{
    outFrames.Clear();
    inFrames.Clear();
    m_captureEnd = context.end;
    LONGLONG pos = 0;
    if (!sync.SeekLow(&pos)) {
        VYN_TRACE("ac97", "SYNC is never low: no frame can start");
        return FALSE;
    }
    // SDATA_IN is read from the first low SYNC on, SDATA_OUT from the capture's start: with SYNC
    // low from the start both begin there and are read together.
    if (s.useIn && s.useOut && pos == 0) {
        DecodeLines(0, {&in, &out});
    } else {
        if (s.useIn) DecodeLines(pos, {&in});
        if (s.useOut) DecodeLines(0, {&out});
    }
    return TRUE;
}

void CAc97Decoder::DecodeLines(LONGLONG pos, const std::vector<const CBusReader*>& lines)
{
    // The bits' walk steps a reader of the clock of its own: the frame search looks at the clock
    // elsewhere (at the next SYNC pulse) through `clock`.
    const CBusReader bitClock = clock;
    CClockEdges edges(bitClock, 0, lines);  // bits are sampled at the falling edges
    m_lineCount = static_cast<int>(lines.size());
    for (int line = 0; line < m_lineCount; ++line)
        m_levelBits[line] = edges.LevelBit(static_cast<size_t>(line));
    LONGLONG tagLimit = 0, frameLimit = 0;
    while (pos < m_captureEnd && FindFrameStart(pos, tagLimit, frameLimit)) {
        int k = 0;
        while (k < kAc97Slots &&
               ReadSlot(pos, k == 0 ? tagLimit : frameLimit, m_slots[k], k == 0 ? kTagBits : kSlotBits, edges))
            ++k;
        if (k < kAc97Slots) continue;  // a slot missing drops the frame
        for (int line = 0; line < m_lineCount; ++line)
            StoreFrame(line, lines[static_cast<size_t>(line)] == &out);
        pos = frameLimit;  // the next frame opens at its SYNC rise, which slot 12's last bits may pass
    }
}

bool CAc97Decoder::FindFrameStart(LONGLONG& pos, LONGLONG& tagLimit, LONGLONG& frameLimit) const
{
    while (sync.SeekHigh(&pos)) {
        const LONGLONG rise = pos;
        LONGLONG fall = rise;
        if (!sync.Next(&fall)) break;  // a frame needs its SYNC pulse to end
        if (rise == 0) {
            // A pulse under way when the capture starts: where it rose is unknown, so the TAG is
            // read from the next rising clock edge and must lie inside the pulse.
            if (!clock.NextHighEdge(&pos)) break;
            tagLimit = pos;
            if (!sync.Next(&tagLimit)) break;
            frameLimit = NextFrameSync(fall);
            return true;
        }
        // The TAG is read from where SYNC puts it, however long SYNC stays high; the frame's
        // slots run up to the next frame's SYNC rise.
        if (TagStart(rise, fall, &pos)) {
            tagLimit = frameLimit = NextFrameSync(fall);
            return true;
        }
        pos = fall;  // a glitch: no frame
    }
    pos = m_captureEnd;
    return false;
}

bool CAc97Decoder::TagStart(LONGLONG rise, LONGLONG fall, LONGLONG* tag) const
{
    // The codec samples SYNC at the first falling clock edge after it rises (a clock falling at
    // the rise's own sample counts); the TAG's first bit is driven at the rising edge after that.
    LONGLONG sampled = rise - 1;
    if (!clock.NextLowEdge(&sampled)) return false;
    LONGLONG first = sampled;
    if (!clock.NextHighEdge(&first)) return false;
    // A controller holds SYNC for whole bit clocks, so a pulse gone before that edge is a glitch.
    if (fall < first) return false;
    *tag = first;
    return true;
}

LONGLONG CAc97Decoder::NextFrameSync(LONGLONG from) const
{
    LONGLONG rise = from;
    while (sync.NextRise(&rise)) {
        LONGLONG fall = rise, tag = 0;
        // A pulse that outlasts the capture cannot be judged: it is taken as a frame's.
        if (!sync.Next(&fall) || TagStart(rise, fall, &tag)) return rise;
        rise = fall;
    }
    return m_captureEnd;
}

bool CAc97Decoder::ReadSlot(LONGLONG& pos, LONGLONG limit, Slot& slot, int bits, CClockEdges& edges)
{
    slot.start = pos;
    slot.values[0] = slot.values[1] = 0;
    LONGLONG at = pos;
    // Up to `count` bits from `at` on up to `before` shifted into the slot's values, the slot's
    // end and `at` at the last one's sample and end: how many, -1 when the clock stops first.
    // Bits read on come from the end of the last one given, where a walk stopped by the limit
    // stands too.
    const auto shiftIn = [&](LONGLONG before, int count) {
        DWORD scratch[kSlotBits];
        CClockEdges::Bits read;
        if (edges.ReadBits(&at, before, count, scratch, &read) == CClockEdges::BitsStop::kClockEnd) return -1;
        for (int line = 0; line < m_lineCount; ++line)
            slot.values[line] = read.ShiftInto(slot.values[line], m_levelBits[line]);
        if (read.count > 0) {
            at = read.last.end;
            slot.end = read.last.sample;
        }
        return read.count;
    };
    // From the clock high, the next change is a bit's edge. The first bits lie up to the limit,
    // the rest anywhere: mostly the whole slot lies before it, but slot 12's last bits mostly lie
    // after the next frame's SYNC rise, and are read apart.
    const int firstRun = &slot == &m_slots[kAc97Slots - 1] ? kBitsInsideTheLimit : bits;
    const int inside = edges.Settle(&at) ? shiftIn(limit, firstRun) : -1;
    const bool across = inside >= kBitsInsideTheLimit && inside < bits;
    if (inside < 0 || (across && shiftIn(m_captureEnd, bits - inside) < 0)) {
        pos = m_captureEnd;
        return false;
    }
    pos = inside < kBitsInsideTheLimit ? limit : slot.end;
    return inside >= kBitsInsideTheLimit;
}

void CAc97Decoder::StoreFrame(int line, bool isOut)
{
    ResultTimeline& row = isOut ? outFrames : inFrames;
    std::array<ResultItem, kAc97Slots> items;
    for (int k = 0; k < kAc97Slots; ++k)
        items[k] = {kAc97Slot3 + k - 3, static_cast<int>(m_slots[k].values[line]), m_slots[k].start, m_slots[k].end};
    // The TAG's ready and valid bits are not interpreted: a frame whose slots read is kept whole.
    items[0].type = kAc97Tag;
    // OUT: the R/W bit and register index, IN: the register index and slot requests.
    items[1].type = isOut ? kAc97CommandAddress : kAc97StatusAddress;
    items[1].value >>= isOut ? 12 : 2;
    items[2].type = isOut ? kAc97CommandData : kAc97StatusData;
    items[2].value >>= 4;
    // The TAG goes in as Append puts it (after an idle gap, or clipped where slot 12 of the frame
    // before ran on past the SYNC rise, 5 bits at most: it still ends after that), the slots as
    // they tile one another from its end on.
    std::apply([&row](const auto&... item) { row.AppendGroup(item...); }, items);
}
