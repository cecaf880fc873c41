#include "Ac97Decoder.h"

#include <algorithm>
#include <limits>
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
        m_lines[0] = {&in, false};
        m_lines[1] = {&out, true};
        m_lineCount = 2;
        DecodeLines(0);
        return TRUE;
    }
    m_lineCount = 1;
    if (s.useIn) {
        m_lines[0] = {&in, false};
        DecodeLines(pos);
    }
    if (s.useOut) {
        m_lines[0] = {&out, true};
        DecodeLines(0);
    }
    return TRUE;
}

void CAc97Decoder::DecodeLines(LONGLONG pos)
{
    // The bits' walk steps a reader of the clock of its own: the frame search looks at the clock
    // elsewhere (at the next SYNC pulse) through `clock`.
    const CBusReader bitClock = clock;
    std::vector<const CBusReader*> lines;
    for (int line = 0; line < m_lineCount; ++line)
        lines.push_back(m_lines[line].data);
    CClockEdges edges(bitClock, 0, lines);  // bits are sampled at the falling edges
    int k = 0;                              // slots read of the current frame; 0: looking for a frame
    LONGLONG limit = 0, syncFall = 0;
    while (pos < m_captureEnd) {
        if (k == kAc97Slots) {
            for (int line = 0; line < m_lineCount; ++line)
                StoreFrame(line);
            k = 0;
            pos = limit;  // the next frame opens at its SYNC rise, which slot 12's last bits may pass
        } else if (k > 0) {
            k = ReadSlot(pos, limit, m_slots[k], kSlotBits, edges) ? k + 1 : 0;  // a slot missing drops the frame
        } else if (FindFrameStart(pos, limit, syncFall) && ReadSlot(pos, limit, m_slots[0], kTagBits, edges)) {
            k = 1;
            // The frame's slots run up to the next frame's SYNC rise.
            limit = NextFrameSync(syncFall);
        }
    }
    if (k == kAc97Slots)
        for (int line = 0; line < m_lineCount; ++line)
            StoreFrame(line);
}

bool CAc97Decoder::FindFrameStart(LONGLONG& pos, LONGLONG& tagLimit, LONGLONG& syncFall) const
{
    while (sync.SeekHigh(&pos)) {
        const LONGLONG rise = pos;
        syncFall = rise;
        if (!sync.Next(&syncFall)) break;  // a frame needs its SYNC pulse to end
        if (rise == 0) {
            // A pulse under way when the capture starts: where it rose is unknown, so the TAG is
            // read from the next rising clock edge and must lie inside the pulse.
            if (!clock.NextHighEdge(&pos)) break;
            tagLimit = pos;
            if (!sync.Next(&tagLimit)) break;
            return true;
        }
        // The TAG is read from where SYNC puts it, however long SYNC stays high.
        if (TagStart(rise, syncFall, &pos)) {
            tagLimit = NextFrameSync(syncFall);
            return true;
        }
        pos = syncFall;  // a glitch: no frame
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
    // From the clock high, the next change is a bit's edge.
    LONGLONG at = pos;
    if (!edges.Settle(&at)) {
        pos = m_captureEnd;
        return false;
    }
    const int levelBits[2] = {edges.LevelBit(0), edges.LevelBit(m_lineCount > 1 ? 1 : 0)};
    DWORD values[2] = {};
    int count = 0;
    const auto readUpTo = [&](int most, LONGLONG last) {
        return edges.ForEachBit(&at, last, [&](const CClockEdges::Bit& bit) {
            for (int line = 0; line < m_lineCount; ++line)  // first bit most significant
                values[line] = (values[line] << 1) | ((bit.levels >> levelBits[line]) & 1);
            pos = bit.sample;
            return ++count < most;
        });
    };
    // The first bits lie up to the limit, the rest anywhere.
    const int inside = std::min(bits, kBitsInsideTheLimit);
    CClockEdges::BitsStop stop = readUpTo(inside, limit);
    if (stop != CClockEdges::BitsStop::kClockEnd && count < inside) {
        pos = limit;
        return false;
    }
    if (stop != CClockEdges::BitsStop::kClockEnd && count < bits)
        stop = readUpTo(bits, std::numeric_limits<LONGLONG>::max());
    if (stop == CClockEdges::BitsStop::kClockEnd) {
        pos = m_captureEnd;
        return false;
    }
    slot.end = pos;
    slot.values[0] = values[0];
    slot.values[1] = values[1];
    return true;
}

void CAc97Decoder::StoreFrame(int line)
{
    const bool isOut = m_lines[line].isOut;
    ResultTimeline& row = isOut ? outFrames : inFrames;
    auto store = [&row](int type, DWORD value, const Slot& slot) {
        row.Append(type, static_cast<int>(value), slot.start, slot.end);
    };
    auto value = [this, line](int k) { return m_slots[k].values[line]; };
    // The TAG's ready and valid bits are not interpreted: a frame whose slots read is kept whole.
    store(kAc97Tag, value(0), m_slots[0]);
    if (isOut) {
        store(kAc97CommandAddress, value(1) >> 12, m_slots[1]);  // R/W bit and register index
        store(kAc97CommandData, value(2) >> 4, m_slots[2]);
    } else {
        store(kAc97StatusAddress, value(1) >> 2, m_slots[1]);  // register index and slot requests
        store(kAc97StatusData, value(2) >> 4, m_slots[2]);
    }
    for (int k = 3; k < kAc97Slots; ++k)
        store(kAc97Slot3 + k - 3, value(k), m_slots[k]);
}
