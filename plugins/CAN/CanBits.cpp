#include "CanBits.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {
// A run longer than this many bits is idle time; capping it keeps the counters in range.
constexpr double kMaxRunBits = 1 << 28;
}  // namespace

BOOL CCanBitLayer::Reset(double sampleRate, int kbitPerSecond, LONGLONG end)
{
    const double samplesPerBit = kbitPerSecond > 0 ? sampleRate / (static_cast<double>(kbitPerSecond) * 1000.0) : 0;
    if (!ResetBitLength(samplesPerBit, end)) {
        VYN_TRACE("can", "no bit time: sample rate %g, bus frequency %d kbit/s", sampleRate, kbitPerSecond);
        return FALSE;
    }
    return TRUE;
}

BOOL CCanBitLayer::ResetBitLength(double samplesPerBit, LONGLONG end)
{
    captureEnd = end;
    runStart = runEnd = runBitSamples = 0;
    sameBits = bitsLeft = runLevel = 0;
    m_knownPosition = -1;
    bitSamples = samplesPerBit;
    return bitSamples > 0 ? TRUE : FALSE;
}

void CCanBitLayer::ResetFieldRecords()
{
    for (CanFieldRecord& field : fields)
        field.value = 0;
}

bool CCanBitLayer::ReadLevelRun(LONGLONG* pos)
{
    for (;;) {
        runStart = runEnd = *pos;
        if (*pos >= captureEnd - 1) {
            *pos = captureEnd;
            return false;
        }
        const bool high = *pos == m_knownPosition ? m_knownHigh : m_line->ValueAt(*pos) != 0;
        LONGLONG next = *pos;
        int value = 0;
        if (m_line->NextValue(&next, &value) && next > *pos) {
            runEnd = next;
            m_knownPosition = next;
            m_knownHigh = value != 0;
        } else {
            runEnd = captureEnd;
        }
        runLevel = high != m_invert ? 1 : 0;
        // Whole bits, half a bit rounding up.
        const double bits = std::min(static_cast<double>(runEnd - runStart) / bitSamples + 0.5, kMaxRunBits);
        bitsLeft = static_cast<int>(bits);
        *pos = runEnd;
        if (bitsLeft == 0) continue;  // a glitch: its samples belong to no run
        runBitSamples = (runEnd - runStart) / bitsLeft;
        return true;
    }
}
