#include "DaliDecoder.h"

#include <cmath>

#include "SerialWords.h"
#include "framework/BitVector.h"
#include "platform/core/Trace.h"

namespace {
constexpr double kHalfBitSeconds = 0.00041666668;  // half of a bit at 1200 bit/s
constexpr int kIdleHalfBits = 4;                   // idle high for longer than two bit times before a start bit
constexpr int kStopHalfBits = 4;                   // the two stop bits: two bit times of idle line
constexpr size_t kBackwardBits = 8;
constexpr size_t kForwardMinBits = 10;  // the address byte and more
constexpr size_t kAddressFirst = 2, kAddressLast = 7, kSelectBit = 8, kCommandFirst = 9;
}  // namespace

void CDaliDecoder::SetTiming(double sampleRate, float tolerance)
{
    m_half = static_cast<LONGLONG>(sampleRate * kHalfBitSeconds);
    m_tolerance = tolerance;
}

int CDaliDecoder::CompareDuration(LONGLONG duration, LONGLONG reference) const
{
    const double difference = static_cast<double>(duration - reference);
    if (std::fabs(difference) < static_cast<double>(m_half) * m_tolerance) return 0;
    return difference > 0 ? 1 : -1;
}

bool CDaliDecoder::NextChange(LONGLONG* pos, int* level) const
{
    if (line.NextValue(pos, level)) return true;
    *pos = m_end;
    return false;
}

BOOL CDaliDecoder::Decode(const CDaliSettings& settings, const DecodeContext& context)
{
    bits.Clear();
    frames.Clear();
    m_end = context.end;
    SetTiming(context.sampleRate, settings.tolerance);
    if (m_half < 1) {
        VYN_TRACE("dali", "not decoded: a sample rate of %g Hz gives no half bit", context.sampleRate);
        return FALSE;
    }
    LONGLONG pos = 0;
    while (pos < m_end) {
        m_frame.clear();
        const Step start = FindStartBit(&pos);
        if (start == Step::kEnd) break;
        if (start == Step::kRetry) continue;
        const Step read = ReadBits(&pos);
        if (read == Step::kEnd) break;
        if (read == Step::kFound) EmitFrame();
    }
    return TRUE;
}

CDaliDecoder::Step CDaliDecoder::FindStartBit(LONGLONG* pos)
{
    if (!line.SeekHigh(pos)) return Step::kEnd;
    // A falling edge after the line idled high for more than two bit times.
    LONGLONG fall = *pos;
    for (;;) {
        fall = *pos;
        if (!line.Next(&fall)) return Step::kEnd;
        if (fall - *pos > kIdleHalfBits * m_half) break;
        *pos = fall;
        if (!line.SeekHigh(pos)) return Step::kEnd;
    }
    // The start bit: its low half may be short, not long; its mid-bit edge rises.
    *pos = fall;
    int level = 0;
    if (!line.NextValue(pos, &level)) return Step::kEnd;
    if (CompareDuration(*pos - fall, m_half) == 1) return Step::kRetry;
    const LONGLONG middle = *pos;
    if (!line.Next(pos)) return Step::kEnd;
    LONGLONG end = *pos;
    if (CompareDuration(*pos - middle, m_half) != 0) {
        // No edge at the end of the bit: the next bit begins with a high half.
        end = middle + m_half;
        *pos = end;
    }
    if (level == 0) return Step::kRetry;
    m_frame.push_back({kDaliStart, 1, fall, end});
    return Step::kFound;
}

CDaliDecoder::Step CDaliDecoder::ReadBits(LONGLONG* pos)
{
    LONGLONG bitStart = *pos;
    LONGLONG middle = bitStart;
    int level = 0;
    bool changed = NextChange(&middle, &level);
    for (;;) {
        // No mid-bit edge for the two stop bits' time: the frame is over. An answer may follow
        // a few bit times later; it is the next frame, found from where the line went idle (its
        // start bit needs the idle time before it). An idle line up to the capture end ends the
        // frame the same way.
        if (CompareDuration(middle - bitStart, kStopHalfBits * m_half) >= 0) {
            m_frame.push_back({kDaliStop, 0, bitStart, bitStart + kStopHalfBits * m_half});
            *pos = bitStart;
            return Step::kFound;
        }
        if (!changed) return Step::kEnd;  // cut off by the capture end
        LONGLONG next = middle;
        int ignored = 0;
        NextChange(&next, &ignored);
        LONGLONG bitEnd = next;  // an edge at the end of the bit (or an early one) ends it
        if (CompareDuration(next - middle, m_half) == 1) bitEnd = middle + m_half;  // none: the next bit's middle
        m_frame.push_back({kDaliBit, level, bitStart, bitEnd});
        bitStart = *pos = bitEnd;
        middle = bitStart;
        changed = NextChange(&middle, &level);
    }
}

void CDaliDecoder::EmitFrame()
{
    const std::vector<ResultItem>& f = m_frame;
    const ResultItem& start = f.front();
    const ResultItem& stop = f.back();
    const size_t dataBits = f.size() - 2;
    EmitWord(bits, kDaliStart, 1, start.start, start.end);
    EmitWord(frames, kDaliFrame, 0, start.start, stop.end);
    frames.Push({kDaliStart, 1, start.start, start.end});
    CBitVector collector;
    collector.lsbFirst = false;  // the first bit received is the most significant
    size_t first = 1;            // the first bit of the value being collected
    for (size_t i = 1; i <= dataBits; ++i) {
        const ResultItem& bit = f[i];
        bits.Append(kDaliBit, bit.value, bit.start, bit.end);
        const bool forward = dataBits >= kForwardMinBits;
        if (forward && (i == 1 || i == kSelectBit)) {
            // The Y bit (individual or group address) and the S bit (command or arc power level).
            frames.Push({i == 1 ? kDaliY : kDaliS, bit.value, bit.start, bit.end});
            first = i + 1;
            continue;
        }
        if (!forward && dataBits != kBackwardBits) continue;  // a short frame: bits only
        collector.PushBit(bit.value != 0);
        if (forward && i == kAddressLast) {
            frames.Push({kDaliAddress, static_cast<int>(collector.ToUInt()), f[kAddressFirst].start, bit.end});
            collector.Clear();
        } else if (i - first + 1 == 8) {
            // Every whole byte: a command of a forward frame, the data of a backward one.
            frames.Push(
                {forward ? kDaliCommand : kDaliData, static_cast<int>(collector.ToUInt()), f[first].start, bit.end});
            collector.Clear();
            first = i + 1;
        }
    }
    bits.Append(kDaliStop, 0, stop.start, stop.end);
    frames.Push({kDaliStop, 0, stop.start, stop.end});
}
