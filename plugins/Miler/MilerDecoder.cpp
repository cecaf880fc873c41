#include "MilerDecoder.h"

#include <cmath>

#include "LineCodeTexts.h"
#include "SerialWords.h"
#include "platform/core/Trace.h"

namespace {
constexpr size_t kKeptChanges = 4096;  // more kept changes of the line are dropped as the cells pass them
}

MilerTiming MilerTimingFor(const CMilerSettings& settings, double sampleRate)
{
    const double tol = LineCodeNumber(settings.errorRange);
    const double halfBit = MilerBitTimeUs(settings) * sampleRate * 1e-6 * 0.5;
    const HalfBitBounds bounds = LineCodeHalfBitBounds(halfBit, tol);
    MilerTiming timing;
    timing.tMin = bounds.tMin;
    timing.tMax = bounds.tMax;
    // The bit itself, not the sum of the bounds: that falls a sample short wherever the tolerance
    // is not a whole number of samples, and cells placed by it drift off the line's bits.
    timing.t = std::llround(2 * halfBit);
    return timing;
}

BOOL CMilerDecoder::Decode(const CMilerSettings& settings, const DecodeContext& context)
{
    decoded.Clear();
    bits.Clear();
    m_end = context.end;
    CString why;
    if (!CheckLineCodeTexts(MilerBitTimeUs(settings) * 1e-6, settings.errorRange, settings.dataLength,
                            kPlugLanguageEnglish, &why)) {
        VYN_TRACE("Miler", "nothing decoded: %s", why.GetString());
        return FALSE;
    }
    m_timing = MilerTimingFor(settings, context.sampleRate);
    if (m_timing.tMin < 1) {
        VYN_TRACE("Miler", "nothing decoded: a half bit of %s at %g samples a second is less than a sample",
                  settings.bitTime.GetString(), context.sampleRate);
        return FALSE;
    }
    m_idleLevel = settings.idleLevel;
    m_startBit = settings.startBit;
    m_parity = settings.parity;
    m_filter = settings.filter != 0;
    m_wordLength = static_cast<unsigned>(LineCodeInteger(settings.dataLength));
    m_expectedFirst = m_startBit == kMilerNoStart ? settings.firstBit : m_startBit;
    m_frameStarted = m_frameEnded = false;
    m_collector.lsbFirst = settings.bitOrder == 0;
    m_changes.Start(data, context);
    LONGLONG pos = 0;
    while (pos < m_end) {
        // Without a start bit a running frame stays chained from word to word until it ends.
        if (m_frameEnded || m_startBit != kMilerNoStart) m_frameStarted = m_frameEnded = false;
        m_ones = 0;
        m_collector.Clear();
        m_start = m_data = m_parityItem = {};
        m_hasStart = m_hasData = m_hasParity = false;
        if (!ReadStartCell(&pos)) continue;
        m_frameStarted = true;
        if (ReadWordBits(&pos) && ReadParityCell(&pos)) EmitFrame();
    }
    return TRUE;
}

BOOL CMilerDecoder::ReadCell(LONGLONG* pos)
{
    const MilerTiming& t = m_timing;
    m_cell = {};
    // The line's changes behind the cell are not asked for again.
    if (m_changes.Kept() > kKeptChanges) m_changes.DropBefore(m_changes.FirstAfter(*pos));
    if (!m_frameStarted) {
        // A first value equal to the idle level starts with a pause; the other has it in its middle.
        m_changes.Seek(pos, m_idleLevel == m_expectedFirst);
    }
    if (*pos >= m_end) return FALSE;
    m_cell.start = *pos;
    // The level just after the cell's first edge (at the capture end: the level there).
    bool high = false;
    if (!m_changes.Next(pos, &high)) high = data.ValueAt(*pos) != 0;
    const int level = high ? 1 : 0;
    const LONGLONG d = *pos - m_cell.start;
    if (d >= t.tMax) {
        if (d > 3 * t.tMax && !m_frameStarted) {
            // The first pause after a long idle is the middle of the first cell.
            m_cell.start = *pos - t.t / 2;
            return FinishCell(pos, level);
        }
        if (d > 2 * t.tMin && d < 2 * t.tMax) {
            // A 0 without a pause after a 1: the next pause starts the next cell.
            if (level == m_idleLevel) return FALSE;
            m_cell.end = *pos;
            return TRUE;
        }
        if (d <= 3 * t.tMin || level == m_idleLevel) return FALSE;
        // A 0 after a 1 whose next pause lies in the middle of the following cell, or a frame end.
        m_cell.end = *pos = m_cell.start + t.t;
        if (d > 3 * t.tMax) m_frameEnded = true;
        return TRUE;
    }
    if (d < t.tMin) *pos = m_cell.start + t.t / 2;  // the edge closed a pause at the cell start
    return FinishCell(pos, level);
}

BOOL CMilerDecoder::FinishCell(LONGLONG* pos, int level)
{
    const MilerTiming& t = m_timing;
    // The next pause; one closing right away is the pause at pos, measured from the half bit.
    const LONGLONG q = *pos;
    m_changes.Next(pos);
    if (*pos - q < t.tMin) *pos = q + t.t / 2;
    const LONGLONG len = *pos - m_cell.start;
    if (len >= 2 * t.tMin && len <= 2 * t.tMax) {
        m_cell.end = *pos;  // one bit to the next pause
    } else if (len >= 3 * t.tMin && len <= 3 * t.tMax) {
        m_cell.end = *pos = m_cell.start + (2 * len) / 3;
    } else if (len >= 4 * t.tMin && len <= 4 * t.tMax) {
        m_cell.end = *pos = m_cell.start + len / 2;
    } else {
        m_cell.end = *pos = m_cell.start + t.t;  // no pause in reach: the frame ends
        m_frameEnded = true;
    }
    m_cell.value = level != m_idleLevel ? 1 : 0;
    return TRUE;
}

BOOL CMilerDecoder::ReadStartCell(LONGLONG* pos)
{
    if (!ReadCell(pos)) return FALSE;
    if (m_startBit != kMilerNoStart) {
        m_start = m_cell;
        m_hasStart = true;
        EmitWord(bits, kMilerStartItem, m_cell.value, m_cell.start, m_cell.end);
        return TRUE;
    }
    m_data.start = m_cell.start;
    m_data.end = m_cell.end;
    m_hasData = true;
    m_collector.PushBit(m_cell.value != 0);
    EmitWord(bits, kMilerDataItem, m_cell.value, m_cell.start, m_cell.end);
    return TRUE;
}

BOOL CMilerDecoder::ReadWordBits(LONGLONG* pos)
{
    while (m_collector.Length() < m_wordLength && !m_frameEnded) {
        if (!ReadCell(pos)) break;
        if (m_collector.Length() == 0) m_data.start = m_cell.start;
        m_data.end = m_cell.end;
        m_hasData = true;
        m_collector.PushBit(m_cell.value != 0);
        EmitWord(bits, kMilerDataItem, m_cell.value, m_cell.start, m_cell.end);
    }
    m_data.value = static_cast<int>(m_collector.ToUInt());
    m_ones = m_collector.CountOnes();
    if (m_collector.Length() == m_wordLength) return TRUE;
    if (!m_filter) EmitFrame();  // the incomplete word is shown
    return FALSE;
}

BOOL CMilerDecoder::ReadParityCell(LONGLONG* pos)
{
    if (m_parity == kMilerNoParity) return TRUE;
    if (!ReadCell(pos)) {
        if (!m_filter) EmitFrame();  // the frame without its parity bit
        return FALSE;
    }
    m_hasParity = true;
    EmitWord(bits, kMilerParityItem, m_cell.value, m_cell.start, m_cell.end);
    // 1 when the word and its parity bit hold an odd (Odd) or even (Even) number of ones.
    const unsigned sum = m_ones + static_cast<unsigned>(m_cell.value);
    m_parityItem = {m_cell.start, m_cell.end, static_cast<int>((m_parity == kMilerOdd ? sum : sum - 1) & 1u)};
    return TRUE;
}

void CMilerDecoder::EmitFrame()
{
    if (m_hasStart) EmitWord(decoded, kMilerStartItem, m_start.value, m_start.start, m_start.end);
    if (m_hasData) EmitWord(decoded, kMilerDataItem, m_data.value, m_data.start, m_data.end);
    if (m_hasParity) EmitWord(decoded, kMilerParityItem, m_parityItem.value, m_parityItem.start, m_parityItem.end);
}
