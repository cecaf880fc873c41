/*
 * Turns a clock line and up to two data lines into words, with chip select optionally bounding the
 * stretches in which bits count. ApplySettings picks the buses, LoadBuses checks their widths, and
 * Decode copies the settings into members and runs the main loop. That loop opens a window, skips
 * the delay bits and reads words until a sampler refuses a bit, then looks for a window again from
 * the position the sampler left. The samplers share one clock walk, the window's end and the
 * timeout, so both data lines are cut into words at the same clock edges.
 */
#include "ClocklineDecoder.h"

#include <algorithm>

#include "SampleCountText.h"
#include "SerialWords.h"
#include "platform/core/Trace.h"

// A bus that the settings leave unused keeps its earlier index; LoadBuses skips it under the same
// conditions.
void CClocklineDecoder::ApplySettings(const CClocklineSettings& s)
{
    clock.busIndex = s.clockBus;
    if (s.csMode != kCsNone) chipSelect.busIndex = s.csBus;
    if (s.useData1) data1.busIndex = s.data1Bus;
    if (s.useData2) data2.busIndex = s.data2Bus;
}

BOOL CClocklineDecoder::LoadBuses(const CClocklineSettings& s, const DecodeContext& context)
{
    if (!CheckBusWidth(clock, 1, context)) return FALSE;
    if (s.csMode != kCsNone && !CheckBusWidth(chipSelect, 1, context)) return FALSE;
    if (s.useData2 && !CheckBusWidth(data2, 1, context)) return FALSE;
    if (s.useData1 && !CheckBusWidth(data1, 1, context)) return FALSE;
    return TRUE;
}

BOOL CClocklineDecoder::Decode(const CClocklineSettings& s, const DecodeContext& context)
{
    // Cleared before the width check, so a refused decode leaves both rows empty instead of
    // showing old words.
    data1Words.Clear();
    data2Words.Clear();
    if (s.dataWidth < 1) {
        VYN_TRACE("clockline", "data width %d: a word needs at least one bit", s.dataWidth);
        return FALSE;
    }
    m_captureEnd = context.end;
    // Chip-select edge mode keeps a window while the position is before its end, so an end left
    // from an earlier decode would be taken for a current one.
    m_windowEnd = 0;
    // A timeout text that does not read (or no sample rate) leaves the timeout out.
    if (!TextToSampleCount(s.clkTimeout, context.sampleRate, &m_clockTimeout)) m_clockTimeout = m_captureEnd;
    static constexpr Sampler kSamplers[] = {&CClocklineDecoder::SampleRisingEdge, &CClocklineDecoder::SampleFallingEdge,
                                            &CClocklineDecoder::SampleAtHigh, &CClocklineDecoder::SampleAtLow,
                                            &CClocklineDecoder::SampleBothEdges};
    // The table is indexed by the sample point, so its order must follow those values. A value out
    // of range samples on the rising edge.
    m_sampler = s.samplePoint >= 0 && s.samplePoint <= kSampleBothEdges ? kSamplers[s.samplePoint] : kSamplers[0];
    m_csMode = s.csMode;
    m_clearOnCsInactive = s.clearOnCsInactive != 0;
    m_idleHigh = s.idleLevel != 0;
    m_width = s.dataWidth;
    m_delayBits = s.delayBits;
    m_ignoreBits = s.ignoreBits;
    m_clockWalk = CEdgeWalk(clock, context);
    // Slots are filled without holes: when only the second data line is used it takes slot 0, and
    // bit 0 of a sampler's levels belongs to it.
    m_lineCount = 0;
    if (s.useData1) m_lines[m_lineCount++] = {&data1, &data1Words, CBitVector(32)};
    if (s.useData2) m_lines[m_lineCount++] = {&data2, &data2Words, CBitVector(32)};
    for (int k = 0; k < m_lineCount; ++k)
        m_lines[k].bits.lsbFirst = s.dataMode == 1;
    if (m_lineCount > 0) DecodeLines();
    return TRUE;
}

// A refused bit, for example after a clock timeout, ends the run of words, and the next pass skips
// the delay bits again even if the window is still the same one.
void CClocklineDecoder::DecodeLines()
{
    LONGLONG pos = 0;  // the capture's first sample: the trigger position plays no part
    while (pos < m_captureEnd) {
        const LONGLONG before = pos;
        LONGLONG p = pos;
        if (FindFrameWindow(p)) {
            pos = p;
            if (SkipBits(pos, m_delayBits, true)) {
                while (DecodeWord(pos)) {}
            }
        } else {
            pos = m_windowEnd;
        }
        // A sampler may hand back a position it already passed (a window's end); the walk
        // still moves on.
        if (pos <= before && !m_clockWalk.Next(&pos)) break;
    }
}

// Sets m_windowEnd, and in the level modes also moves pos forward to where chip select is active.
// False means that no active stretch is left, and the window's end is then the capture's end,
// which stops the main loop.
bool CClocklineDecoder::FindFrameWindow(LONGLONG& pos)
{
    switch (m_csMode) {
    case kCsNone: m_windowEnd = m_captureEnd; return true;
    case kCsEdge:
        // Every chip-select change ends a window.
        if (pos < m_windowEnd) return true;
        m_windowEnd = pos;
        if (!chipSelect.Next(&m_windowEnd)) m_windowEnd = m_captureEnd;
        return true;
    default: break;
    }
    const bool active = m_csMode == kCsActiveHigh;
    if (!SeekLevel(active, pos) || pos >= m_captureEnd) {
        m_windowEnd = m_captureEnd;
        return false;
    }
    // The window ends where chip select is released, or, without clearing, where it becomes
    // active again.
    m_windowEnd = pos;
    auto seek = [this](bool level) {
        return level ? chipSelect.SeekHigh(&m_windowEnd) : chipSelect.SeekLow(&m_windowEnd);
    };
    // Take an active-low select that is low from 100, high from 200 and low again from 300. With
    // clearing the window from 100 ends at 200; without it the second seek carries the end on to
    // 300, so a word may run across the pause.
    if (!seek(!active)) m_windowEnd = m_captureEnd;
    if (!m_clearOnCsInactive && m_windowEnd < m_captureEnd && !seek(active)) m_windowEnd = m_captureEnd;
    if (m_windowEnd <= pos) {
        m_windowEnd = pos;
        if (!chipSelect.Next(&m_windowEnd)) m_windowEnd = m_captureEnd;
    }
    return true;
}

bool CClocklineDecoder::SeekLevel(bool level, LONGLONG& pos) const
{
    return level ? chipSelect.SeekHigh(&pos) : chipSelect.SeekLow(&pos);
}

// Runs the sampler and throws its levels away, so skipped bits obey the same window and timeout as
// real ones. A count of zero succeeds without moving.
bool CClocklineDecoder::SkipBits(LONGLONG& pos, int count, bool firstIsWordStart)
{
    for (int i = 0; i < count; ++i) {
        LONGLONG bitStart = pos;
        unsigned levels = 0;
        if (!(this->*m_sampler)(bitStart, pos, levels, i == 0 && firstIsWordStart ? kFirstBit : kOtherBit))
            return false;
    }
    return true;
}

// Reads one word from all lines at once and emits it before skipping the ignored bits. False
// therefore does not mean that no word was emitted: the word stays when only the skipping fails.
bool CClocklineDecoder::DecodeWord(LONGLONG& pos)
{
    for (int k = 0; k < m_lineCount; ++k)
        m_lines[k].bits.Clear();
    LONGLONG wordStart = pos;
    for (int i = 0; i < m_width; ++i) {
        LONGLONG bitStart = pos;
        const Role role = i == 0 ? kFirstBit : i == m_width - 1 ? kLastBit : kOtherBit;
        unsigned levels = 0;
        if (!(this->*m_sampler)(bitStart, pos, levels, role)) return false;  // the partial word is dropped
        // The sampler works out where the bit begins, which can be later than the position the
        // search started from.
        if (i == 0) wordStart = bitStart;
        for (int k = 0; k < m_lineCount; ++k)
            m_lines[k].bits.PushBit((levels >> k & 1u) != 0);
    }
    for (int k = 0; k < m_lineCount; ++k) {
        EmitWord(*m_lines[k].row, kClocklineWordItem, static_cast<int>(m_lines[k].bits.ToUInt()), wordStart, pos);
        m_lines[k].bits.Clear();
    }
    // These bits follow a word directly, so they do not get the first bit's allowance for a long
    // idle phase.
    return SkipBits(pos, m_ignoreBits, false);
}

// Moving to the capture's end makes the main loop stop, as the clock has no further edge to offer.
bool CClocklineDecoder::Fail(LONGLONG& bitStart, LONGLONG& pos)
{
    pos = bitStart = m_captureEnd;
    return false;
}

bool CClocklineDecoder::SampleRisingEdge(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role)
{
    return SampleOnEdge(false, bitStart, pos, levels, role);
}

bool CClocklineDecoder::SampleFallingEdge(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role)
{
    return SampleOnEdge(true, bitStart, pos, levels, role);
}

// before is the clock level ahead of the sampling edge: low for a rising edge, high for a falling
// one. On success pos is the clock change after that edge, where the next bit's search begins.
bool CClocklineDecoder::SampleOnEdge(bool before, LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role)
{
    if (!(before ? m_clockWalk.SeekHigh(&pos) : m_clockWalk.SeekLow(&pos))) return Fail(bitStart, pos);
    const LONGLONG phaseStart = pos;
    if (!m_clockWalk.Next(&pos)) return Fail(bitStart, pos);
    const LONGLONG edge = pos;
    // A long phase before the edge ends the word, except before a word's first bit when the
    // clock idles at this level between words.
    if (TooLong(edge - phaseStart) && (m_idleHigh != before || role != kFirstBit)) {
        // Going back to the start of the long phase lets the next word treat it as its idle phase.
        if (role != kFirstBit) pos = phaseStart;
        return false;
    }
    levels = DataAt(edge);
    LONGLONG after = edge;
    if (!m_clockWalk.Next(&after)) after = m_captureEnd;
    // The bit is drawn evenly around its edge, but never from before the phase began. With the
    // phase from 100, the edge at 110 and the next change at 115, it starts at 105.
    bitStart = std::max(phaseStart, 2 * edge - after);
    pos = after;
    if (after <= m_windowEnd && !TooLong(after - edge)) return true;
    if (role == kLastBit) {
        // A word's last bit needs no following clock: it lasts as long as the phase before it,
        // inside the window.
        pos = std::min({after, m_windowEnd, edge + (edge - phaseStart)});
        return true;
    }
    if (after > m_windowEnd) pos = m_windowEnd;
    return false;
}

bool CClocklineDecoder::SampleAtHigh(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role)
{
    return SampleAtLevelEnd(true, bitStart, pos, levels, role);
}

bool CClocklineDecoder::SampleAtLow(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role)
{
    return SampleAtLevelEnd(false, bitStart, pos, levels, role);
}

// Reads the data where a whole phase of the given level ends. Unlike the edge samplers, it makes
// no allowance for a long phase before the first bit, since the idle phase has already been passed
// over.
bool CClocklineDecoder::SampleAtLevelEnd(bool level, LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role)
{
    // A word's first bit starts from the idle level, so the phase read is a whole one.
    if (role == kFirstBit && m_idleHigh == level && !(level ? m_clockWalk.SeekLow(&pos) : m_clockWalk.SeekHigh(&pos)))
        return Fail(bitStart, pos);
    if (!(level ? m_clockWalk.SeekHigh(&pos) : m_clockWalk.SeekLow(&pos))) return Fail(bitStart, pos);
    const LONGLONG phaseStart = pos;
    if (!m_clockWalk.Next(&pos)) return Fail(bitStart, pos);
    const LONGLONG phaseEnd = pos;
    if (TooLong(phaseEnd - phaseStart)) {
        if (role != kFirstBit) pos = phaseStart;
        return false;
    }
    levels = DataAt(phaseEnd);
    LONGLONG next = phaseEnd;
    if (!m_clockWalk.Next(&next)) next = m_captureEnd;
    bitStart = std::max(phaseStart, 2 * phaseEnd - next);
    if (next > m_windowEnd) {
        pos = m_windowEnd;
        return false;
    }
    pos = next;
    return !TooLong(next - phaseEnd);  // the last bit too needs the opposite edge in time
}

// Each clock change closes a bit that began at the previous position, so the role makes no
// difference here.
bool CClocklineDecoder::SampleBothEdges(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role)
{
    bitStart = pos;
    if (!m_clockWalk.Next(&pos)) return Fail(bitStart, pos);
    levels = DataAt(pos);
    if (pos > m_windowEnd) {
        pos = m_windowEnd;
        return false;
    }
    return !TooLong(pos - bitStart);
}
