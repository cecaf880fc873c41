#include "HdqDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A limit text in microseconds, as atof reads it; a value no limit can be (not a number,
// negative, beyond a second) gives the fallback.
double Microseconds(const CString& text, double fallback)
{
    const double value = std::atof(text.GetString());
    return std::isfinite(value) && value >= 0 && value <= 1e6 ? value : fallback;
}

bool Inside(LONGLONG duration, LONGLONG min, LONGLONG max) { return min <= duration && duration <= max; }

}  // namespace

HdqLimits ComputeHdqLimits(const CHDQSettings& s, double sampleRate)
{
    const double u = sampleRate * 1e-6;  // samples a microsecond
    auto at = [u](double us) { return static_cast<LONGLONG>(us * u); };
    HdqLimits l{};
    l.breakLow = at(190);
    l.recovery = at(40);
    l.hostOneMin = at(Microseconds(s.hostOneText, 0.5));
    l.hostOneMax = at(50);
    l.hostZeroMin = at(Microseconds(s.hostZeroText, 80));
    l.hostZeroMax = at(145);
    l.deviceOneMin = at(32);
    l.deviceOneMax = at(50);
    l.deviceZeroMin = at(80);
    l.deviceZeroMax = at(145);
    l.bitCycleMin = at(190);
    l.deviceCycleMax = at(Microseconds(s.deviceCycleText, 260));
    l.responseMin = at(190);
    l.responseMax = at(320);
    l.startDetectMin = at(0.005);
    return l;
}

void CHDQDecoder::Decode(const CHDQSettings& settings, const DecodeContext& context, double sampleRate)
{
    items.Clear();
    m_end = context.end;
    m_limits = ComputeHdqLimits(settings, sampleRate);
    m_startDetect = settings.startDetect != 0;
    m_bits.lsbFirst = true;
    LONGLONG position = 0;
    while (position < m_end) {
        m_bits.Clear();
        const LONGLONG attempt = position;
        if (ReadBreak(&position) && ReadAddress(&position) && ReadDirection(&position) && ReadData(&position)) {
            EmitFrame();
            continue;
        }
        // Not a transaction from here: try again one edge further.
        position = attempt;
        if (!data.Next(&position)) break;
    }
    items.Append(kIdleItemType, 0, 0, m_end);
}

bool CHDQDecoder::ReadBreak(LONGLONG* position)
{
    if (!data.SeekLow(position)) return false;
    const LONGLONG fall = *position;
    if (!data.SeekHigh(position) || *position - fall < m_limits.breakLow) return false;
    const LONGLONG rise = *position;
    if (!data.SeekLow(position) || *position - rise < m_limits.recovery) return false;
    m_break = {fall, *position};
    return true;
}

bool CHDQDecoder::ReadAddress(LONGLONG* position)
{
    if (!data.SeekLow(position)) return false;
    m_address.start = *position;
    for (int i = 0; i < 7; ++i) {
        const LONGLONG fall = *position;
        if (!data.SeekHigh(position)) return false;
        const LONGLONG low = *position - fall;
        bool one = false;
        if (Inside(low, m_limits.hostOneMin, m_limits.hostOneMax)) {
            one = true;
        } else if (Inside(low, m_limits.hostZeroMin, m_limits.hostZeroMax)) {
            one = false;
        } else if (i == 0 && m_startDetect && Inside(low, m_limits.startDetectMin, m_limits.hostOneMax)) {
            one = true;  // the first bit's low may be cut short by the start detection
        } else {
            return false;
        }
        m_bits.PushBit(one);
        if (!data.SeekLow(position) || *position - fall < m_limits.bitCycleMin) return false;
    }
    m_address.end = *position;
    m_addressValue = static_cast<int>(m_bits.ToUInt());
    return true;
}

bool CHDQDecoder::ReadDirection(LONGLONG* position)
{
    if (!data.SeekLow(position)) return false;
    const LONGLONG fall = *position;
    if (!data.SeekHigh(position)) return false;
    const LONGLONG low = *position - fall;
    if (Inside(low, m_limits.hostOneMin, m_limits.hostOneMax))
        m_write = 1;
    else if (Inside(low, m_limits.hostZeroMin, m_limits.hostZeroMax))
        m_write = 0;
    else
        return false;
    // The device answers a read within the response window; a host sends a write's data when
    // it is ready, a bit cycle after the R/W bit at the soonest.
    if (!data.SeekLow(position)) return false;
    const LONGLONG toData = *position - fall;
    if (m_write == 1 ? toData < m_limits.bitCycleMin : !Inside(toData, m_limits.responseMin, m_limits.responseMax))
        return false;
    m_direction = {fall, *position};
    return true;
}

bool CHDQDecoder::ReadData(LONGLONG* position)
{
    const HdqLimits& l = m_limits;
    const bool write = m_write == 1;
    m_bits.Clear();
    if (!data.SeekLow(position)) return false;
    LONGLONG fall = *position;
    m_data.start = fall;
    for (int i = 0; i < 8; ++i) {
        fall = *position;
        if (!data.SeekHigh(position)) return false;
        const LONGLONG low = *position - fall;
        const bool one = write ? Inside(low, l.hostOneMin, l.hostOneMax) : Inside(low, l.deviceOneMin, l.deviceOneMax);
        const bool zero =
            write ? Inside(low, l.hostZeroMin, l.hostZeroMax) : Inside(low, l.deviceZeroMin, l.deviceZeroMax);
        if (!one && !zero) return false;
        m_bits.PushBit(one);
        // A device bit lasts at most the device cycle; the last bit, and a host's, may idle on.
        const LONGLONG cycleMax = write || i == 7 ? m_end : l.deviceCycleMax;
        if (!data.SeekLow(position) || !Inside(*position - fall, l.bitCycleMin, cycleMax)) return false;
    }
    m_data.end = fall + l.bitCycleMin;
    m_dataValue = static_cast<int>(m_bits.ToUInt());
    return true;
}

void CHDQDecoder::EmitFrame()
{
    // The frame fills the gap before it with an idle item; its fields lie inside it.
    items.Append(kHdqFrame, 0, m_break.start, m_data.end);
    items.Push({kHdqBreak, 0, m_break.start, m_break.end});
    items.Push({kHdqAddress, m_addressValue, m_address.start, m_address.end});
    items.Push({kHdqDirection, m_write, m_direction.start, m_direction.end});
    items.Push({kHdqData, m_dataValue, m_data.start, m_data.end});
}
