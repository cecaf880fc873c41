#include "Dmx512Decoder.h"

#include <algorithm>

#include "LongPulse.h"
#include "shared/QuickDivide.h"

namespace {

constexpr LONGLONG kBreakMoreThanBits = 22;  // a BREAK lasts at least 22.5 bit times (90 us)
constexpr LONGLONG kLongPulseBits = 10;      // longer than a slot: the line is between slots
constexpr unsigned kStopBits = 2;
constexpr LONGLONG kSlotBits = 11;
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
    ForgetRun();
    m_levelKnownAt = -1;
    m_lineWalk = CChangeWalk(&line);
    if (m_bitTime < 1) return FALSE;
    m_measure.Reset(m_bitTime);
    // At most a slot (four items and a filler) every 11 bits: reserved once (up to a bound), the
    // timeline seldom moves while it grows; reserved memory that is never written costs nothing.
    items.Reserve(static_cast<size_t>(std::min(m_end / (kSlotBits * m_bitTime) * kItemsPerSlot, kMaxReservedItems)));
    // Every decode starts as if in a packet: the slots before the first BREAK are found from the
    // first long run on, so the same capture decodes the same every time.
    m_inPacket = true;
    LONGLONG pos = 0;
    bool failed = true;
    while (pos < m_end) {
        if (failed && m_inPacket) {
            SeekLongPulse(&pos, m_end, kLongPulseBits, LongPulseStop::kRunStart, [this](LONGLONG* at) {
                m_runBits = 0;
                ReadLevelRun(at);
                return MeasuredRun{m_runStart, m_runEnd, m_runBits};
            });
            // The slot read that follows takes the long run afresh, with the BREAK test.
            ForgetRun();
        }
        failed = !ReadSlot(&pos);
    }
    return TRUE;
}

void CDmx512Decoder::ForgetRun()
{
    m_runStart = m_runEnd = -1;
    m_runBits = m_bitLength = m_consumed = 0;
}

bool CDmx512Decoder::ReadLevelRunRead(LONGLONG* pos)
{
    if (*pos >= m_end) return false;
    const bool level = *pos == m_levelKnownAt ? m_knownLevel : LogicalLevel(*pos);
    const LONGLONG start = *pos;
    int value = 0;
    if (m_lineWalk.Next(pos, &value)) {
        m_levelKnownAt = *pos;
        m_knownLevel = (value != 0) != m_inverted;
    } else {
        *pos = m_end;
    }
    return TakeRun(start, level, *pos);
}

bool CDmx512Decoder::ReadBits(LONGLONG* pos, LONGLONG* start, unsigned count)
{
    m_bits = 0;
    LONGLONG available = 0;
    if (*pos >= m_runStart && *pos < m_runEnd) {
        *start = m_runStart + m_bitLength * m_consumed;
        *pos = m_runEnd;
        available = m_runBits - m_consumed;
    } else {
        *start = *pos;
    }
    unsigned pushed = 0;
    while (pushed < count) {
        if (available <= 0) {
            m_consumed = 0;
            if (!ReadLevelRun(pos)) return false;
            available = m_runBits;
            if (m_runBits > kBreakMoreThanBits && !m_runLevel) {
                // A BREAK: it ends whatever slot was being read; the run after it is the MAB.
                m_breakStart = m_runStart;
                m_mabStart = m_runEnd;
                if (!ReadLevelRun(pos)) return false;
                m_mabEnd = m_runEnd;
                EmitBreak();
                m_inPacket = false;
                return false;
            }
        }
        const unsigned take = static_cast<unsigned>(std::min<LONGLONG>(available, count - pushed));
        if (m_runLevel) m_bits |= ((DWORD{1} << take) - 1) << pushed;
        m_consumed += take;
        available -= take;
        pushed += take;
    }
    *pos = available > 0 ? m_runStart + m_bitLength * m_consumed : m_runEnd;
    return true;
}

bool CDmx512Decoder::ReadSlot(LONGLONG* pos)
{
    // The start bit is the next logical 0.
    if (!(m_inverted ? line.SeekHigh(pos) : line.SeekLow(pos))) return false;
    LONGLONG start = 0;
    if (!ReadBits(pos, &start, 1) || (m_bits & 1) != 0) return false;
    m_slotStart = start;
    if (!ReadBits(pos, &start, 8)) return false;
    m_dataStart = start;
    m_dataEnd = *pos;
    m_byte = static_cast<int>(m_bits);
    // Both stop bits high: the bits read fill the low kStopBits of m_bits.
    if (!ReadBits(pos, &start, kStopBits) || m_bits != (DWORD{1} << kStopBits) - 1) return false;
    m_slotEnd = *pos;
    EmitSlot();
    m_inPacket = true;
    return true;
}

void CDmx512Decoder::EmitSlot()
{
    items.Append(m_inPacket ? kDmxDataFrame : kDmxStartFrame, 0, m_slotStart, m_slotEnd);
    items.Push({kDmxBeginItem, 0, m_slotStart, m_dataStart});
    items.Push({kDmxDataItem, m_byte, m_dataStart, m_dataEnd});
    items.Push({kDmxEndItem, 0, m_dataEnd, m_slotEnd});
}

void CDmx512Decoder::EmitBreak()
{
    items.Append(kDmxBreakFrame, 0, m_breakStart, m_mabEnd);
    items.Push({kDmxBreakItem, 0, m_breakStart, m_mabStart});
    items.Push({kDmxMabItem, 0, m_mabStart, m_mabEnd});
}
