#include "Ps2Decoder.h"

#include <algorithm>
#include <bit>

namespace {
constexpr int kDataBits = 8;
constexpr LONGLONG kGlitchRatio = 10;   // a run of a tenth of T7 or less is a glitch
constexpr LONGLONG kItemsPerFrame = 7;  // the frame, a filler before it and up to five fields
constexpr LONGLONG kFramePhases = 18;   // data and parity bits: two clock phases of T7 or more each
constexpr LONGLONG kMaxReservedItems = LONGLONG{1} << 24;
constexpr size_t kKeptChanges = 4096;  // more kept clock changes are dropped as the walk passes them
}  // namespace

CPs2Decoder::Limits CPs2Decoder::LimitsFor(double sampleRate)
{
    const double perMicrosecond = static_cast<double>(static_cast<float>(sampleRate)) * 1e-6;
    auto samples = [perMicrosecond](double microseconds) { return static_cast<DWORD>(perMicrosecond * microseconds); };
    return {samples(7), samples(50), samples(100), samples(500)};
}

BOOL CPs2Decoder::Decode(const DecodeContext& context)
{
    items.Clear();
    m_captureEnd = context.end;
    m_limits = LimitsFor(context.sampleRate);
    m_toDevice = false;
    m_synced = false;
    m_changeAt = -1;
    m_clockChanges.Start(clock, context, &data);
    // Reserved once (up to a bound) so that the timeline seldom moves while it grows; reserved
    // memory that is never written costs nothing.
    const LONGLONG shortestFrame = kFramePhases * std::max<LONGLONG>(m_limits.t7, 1);
    items.Reserve(
        static_cast<size_t>(std::min((m_captureEnd / shortestFrame + 1) * kItemsPerFrame, kMaxReservedItems)));
    LONGLONG lastStopEnd = 0;
    LONGLONG position = 0;
    while (position < m_captureEnd) {
        const LONGLONG attempt = position;
        m_byte = 0;
        bool parityBit = false;
        bool read = FindFrameStart(&position) && ReadDataBits(&position) && ReadBit(&position, &parityBit);
        if (read) {
            m_parity = (std::popcount(static_cast<unsigned>(m_byte)) + (parityBit ? 1 : 0)) & 1;
            m_parityEnd = position;
            read = ReadStopBit(&position);
        }
        if (!read) {
            // Resynchronise on the next long clock run. A failed bit steps back before itself;
            // the search must still move on, or a capture could hold it in one place.
            m_synced = false;
            if (position <= attempt) position = attempt + 1;
            continue;
        }
        if (m_toDevice) ReadAck(&position);
        EmitFrame();
        lastStopEnd = m_stopEnd;
    }
    items.Append(kIdleItemType, 0, lastStopEnd, m_captureEnd);
    return TRUE;
}

int CPs2Decoder::ClockAt(LONGLONG position)
{
    if (position == m_changeAt) return m_clockAtChange;
    return m_clockChanges.IsHighAt(position) ? 1 : 0;
}

int CPs2Decoder::DataAt(LONGLONG position) const
{
    return position == m_changeAt ? m_dataAtChange : data.ValueAt(position);
}

bool CPs2Decoder::NextClockChange(LONGLONG* position)
{
    // The clock's changes behind the walk are not asked for again.
    if (m_clockChanges.Kept() > kKeptChanges) m_clockChanges.DropBefore(m_clockChanges.FirstAfter(*position));
    const size_t k = m_clockChanges.FirstAfter(*position);
    if (!m_clockChanges.Has(k)) return false;
    *position = m_changeAt = m_clockChanges.Position(k);
    m_clockAtChange = m_clockChanges.LevelAfter(k) ? 1 : 0;
    m_dataAtChange = m_clockChanges.AlongsideAt(k);
    return true;
}

bool CPs2Decoder::WaitClock(Wait kind, LONGLONG* position, LONGLONG* run)
{
    const LONGLONG start = *position;
    for (;;) {
        const LONGLONG previous = *position;
        bool found = false;
        if (kind == kWaitLow)
            found = ClockAt(*position) == 0 || NextClockChange(position);
        else if (kind == kWaitHigh)
            found = ClockAt(*position) != 0 || NextClockChange(position);
        else
            found = NextClockChange(position);
        if (!found) {
            *position = m_captureEnd;
            return false;
        }
        if (*position == previous) {
            *run = 0;
            return true;
        }
        *run = *position - start;
        // A run of a tenth of T7 or less is a glitch: the wait goes on to the next change, and
        // the run is measured over it. (Runs compare as 32-bit counts; one that wraps to 0 is long.)
        const DWORD length = static_cast<DWORD>(*run);
        if (length == 0 || m_limits.t7 / length < kGlitchRatio) return true;
        kind = kWaitChange;
    }
}

bool CPs2Decoder::InBounds(LONGLONG run, DWORD low, DWORD high) const
{
    const DWORD length = static_cast<DWORD>(run);
    return length >= low && length <= high;
}

bool CPs2Decoder::ReadBit(LONGLONG* position, bool* bit)
{
    const LONGLONG origin = *position;
    LONGLONG run = 0;
    // Device to host: sampled at the falling edge; host to device: at the rising edge.
    const Wait sample = m_toDevice ? kWaitHigh : kWaitLow;
    const Wait after = m_toDevice ? kWaitLow : kWaitHigh;
    if (!WaitClock(sample, position, &run)) return false;
    if (!InBounds(run, m_limits.t7, m_limits.t100)) {
        *position = origin - 1;
        return false;
    }
    *bit = DataAt(*position) == 1;
    if (!WaitClock(after, position, &run)) return false;
    if (!InBounds(run, m_limits.t7, m_limits.t100)) {
        *position = origin - 1;
        return false;
    }
    return true;
}

bool CPs2Decoder::FindFrameStart(LONGLONG* position)
{
    LONGLONG run = 0;
    if (!m_synced) {
        // A clock run over 50 us: the bus idle (high) or inhibited by the host (low).
        do {
            if (!WaitClock(kWaitChange, position, &run)) return false;
        } while (static_cast<DWORD>(run) <= m_limits.t50);
        if (*position > 0 && ClockAt(*position - 1) == 0) *position -= run;  // the inhibit's start
        m_synced = true;
    }
    ++*position;
    if (!WaitClock(kWaitLow, position, &run) || !WaitClock(kWaitHigh, position, &run)) return false;
    if (static_cast<DWORD>(run) < m_limits.t100) {
        // A short low phase: the device's start bit, DATA low.
        if (DataAt(*position) != 0) return false;
        m_toDevice = false;
        m_startBegin = *position - run;
        m_startEnd = *position;
        return true;
    }
    // The host's request to send: CLK released with DATA low; the device clocks from here.
    m_startBegin = *position;
    if (DataAt(*position) != 0) return false;
    if (!WaitClock(kWaitLow, position, &run)) return false;
    m_startEnd = *position;
    m_toDevice = true;
    return true;
}

bool CPs2Decoder::ReadDataBits(LONGLONG* position)
{
    for (int k = 0; k < kDataBits; ++k) {
        bool bit = false;
        if (!ReadBit(position, &bit)) return false;
        if (bit) m_byte |= 1 << k;
    }
    m_dataEnd = *position;
    return true;
}

bool CPs2Decoder::ReadStopBit(LONGLONG* position)
{
    const LONGLONG origin = *position;
    LONGLONG run = 0;
    const Wait sample = m_toDevice ? kWaitHigh : kWaitLow;
    const Wait after = m_toDevice ? kWaitLow : kWaitHigh;
    if (!WaitClock(sample, position, &run)) return false;
    if (!InBounds(run, m_limits.t7, m_limits.t500)) {
        *position = origin - 1;
        return false;
    }
    const bool stop = DataAt(*position) == 1;
    if (!WaitClock(after, position, &run)) return false;
    if (static_cast<DWORD>(*position - origin) > m_limits.t500) {
        *position = origin - 1;
        return false;
    }
    if (!stop) return false;  // left at the edge after the one it was sampled at
    m_stopEnd = *position;
    --*position;
    return true;
}

void CPs2Decoder::ReadAck(LONGLONG* position)
{
    ++*position;
    LONGLONG run = 0;
    WaitClock(kWaitHigh, position, &run);  // the end of the device's acknowledge pulse, or the capture end
    m_ackEnd = *position - 1;
    --*position;
}

void CPs2Decoder::EmitFrame()
{
    const LONGLONG end = m_toDevice ? m_ackEnd : m_stopEnd;
    items.Append(m_toDevice ? kPs2ToDevice : kPs2ToHost, 0, m_startBegin, end);
    items.Push({kPs2Start, 0, m_startBegin, m_startEnd});
    items.Push({kPs2Data, m_byte, m_startEnd, m_dataEnd});
    items.Push({kPs2Parity, m_parity, m_dataEnd, m_parityEnd});
    items.Push({kPs2Stop, 0, m_parityEnd, m_stopEnd});
    if (m_toDevice) items.Push({kPs2Ack, 0, m_stopEnd, m_ackEnd});
    m_toDevice = false;
}
