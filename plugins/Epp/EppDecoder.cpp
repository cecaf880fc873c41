#include "EppDecoder.h"

#include <algorithm>

#include "platform/core/Trace.h"

namespace {
constexpr LONGLONG kHeadBits = 10;  // the frame head: the line low for exactly this many bit times
constexpr LONGLONG kTailBits = 10;  // the frame tail: high for at least this many
constexpr int kDataBits = 8;
constexpr int kCrcCharacters = 2;
}  // namespace

BOOL CEppDecoder::Decode(const CEppSettings& settings, const DecodeContext& context)
{
    items.Clear();
    m_pending.clear();
    m_captureEnd = context.end;
    m_runStart = m_runEnd = 0;
    m_level = 0;
    m_bitsLeft = 0;
    m_samplesPerBit = settings.baudRate > 0 ? static_cast<float>(context.sampleRate / settings.baudRate) : 0;
    if (m_samplesPerBit <= 0) return TRUE;  // no bit time (no baud rate)
    if (m_samplesPerBit < 1) {
        VYN_TRACE("EPP", "not decoded: at %g samples a second a bit of %d baud is shorter than a sample",
                  context.sampleRate, settings.baudRate);
        return FALSE;
    }
    LONGLONG position = 0;
    while (position < m_captureEnd) {
        m_bits.Clear();
        m_pending.clear();
        if (!ReadFrameHead(&position)) break;  // no runs left
        if (!ReadAfterHead(&position)) continue;
        if (!m_acknowledge && !(ReadCharacters(&position, settings.dataLength) &&
                                ReadCharacters(&position, kCrcCharacters) && ReadTail(&position)))
            continue;  // the attempt is dropped; the next goes on from where it failed
        EmitFrame();
    }
    return TRUE;
}

bool CEppDecoder::ReadRun(LONGLONG* position)
{
    for (;;) {
        m_runStart = m_runEnd = *position;
        if (*position >= m_captureEnd - 1) return false;
        m_level = line.ValueAt(*position) != 0 ? 1 : 0;
        if (!line.Next(&m_runEnd)) m_runEnd = m_captureEnd;
        m_bitsLeft = static_cast<LONGLONG>(static_cast<double>(m_runEnd - m_runStart) / m_samplesPerBit + 0.5);
        *position = m_runEnd;
        if (m_bitsLeft != 0) return true;
        // Under half a bit time: a glitch, dropped; the runs on either side stay apart.
    }
}

bool CEppDecoder::ReadFrameHead(LONGLONG* position)
{
    while (m_level != 0 || m_bitsLeft != kHeadBits)
        if (!ReadRun(position)) return false;
    m_pending.push_back({kEppHead, 0, m_runStart, m_runEnd});
    m_bitsLeft = 0;
    return true;
}

bool CEppDecoder::ReadAfterHead(LONGLONG* position)
{
    if (!ReadRun(position) || m_level == 0) return false;
    if (m_bitsLeft == 1) {  // the buffer bit of a data frame
        m_pending.push_back({kEppBufferBit, 1, m_runStart, m_runEnd});
        m_bitsLeft = 0;
        m_acknowledge = false;
        return true;
    }
    if (m_bitsLeft >= kTailBits) {  // the tail right after the head: an acknowledge frame
        m_pending.push_back({kEppTail, 1, m_runStart, m_runStart + BitTimes(kTailBits)});
        m_acknowledge = true;
        return true;
    }
    return false;
}

void CEppDecoder::ConsumeBit(int type, int value)
{
    const LONGLONG start = m_runStart;
    --m_bitsLeft;
    const LONGLONG end = m_bitsLeft == 0 ? m_runEnd : m_runStart + BitTimes(1);
    m_runStart = end;
    m_pending.push_back({type, value, start, end});
}

bool CEppDecoder::ReadStartBit(LONGLONG* position)
{
    while (m_bitsLeft == 0)
        if (!ReadRun(position)) return false;
    // A start bit is low; a low stretch of a head's length belongs to the next frame.
    if (m_level != 0 || m_bitsLeft >= kHeadBits) {
        *position = m_runStart;
        return false;
    }
    ConsumeBit(kEppStartBit, 0);
    return true;
}

bool CEppDecoder::ReadDataBits(LONGLONG* position)
{
    m_bits.Clear();
    LONGLONG needed = kDataBits;
    LONGLONG dataStart = -1;
    for (;;) {
        if (m_bitsLeft > 0) {
            if (dataStart < 0) dataStart = m_runStart;
            const LONGLONG take = std::min(m_bitsLeft, needed);
            m_bits.PushBits(m_level != 0, static_cast<unsigned>(take));
            m_bitsLeft -= take;
            needed -= take;
            if (needed == 0) break;
            continue;
        }
        if (!ReadRun(position)) return false;
        if (m_level == 0 && m_bitsLeft > needed) {  // low past the character: no stop bit can follow
            *position = m_runStart;
            return false;
        }
    }
    LONGLONG dataEnd = m_runEnd;
    if (m_bitsLeft != 0) {
        dataEnd = dataStart + BitTimes(kDataBits);
        if (dataEnd > m_runEnd) dataEnd = m_runEnd - 1;
    }
    m_runStart = dataEnd;
    m_pending.push_back({kEppDataBits, static_cast<int>(m_bits.ToUInt()), dataStart, dataEnd});
    return true;
}

bool CEppDecoder::ReadStopBit(LONGLONG* position)
{
    while (m_bitsLeft == 0) {
        if (!ReadRun(position)) return false;
        if (m_level == 0) {
            *position = m_runStart;
            return false;
        }
    }
    if (m_level == 0) return false;
    ConsumeBit(kEppStopBit, 1);
    return true;
}

bool CEppDecoder::ReadCharacters(LONGLONG* position, int count)
{
    for (int k = 0; k < count; ++k)
        if (!ReadStartBit(position) || !ReadDataBits(position) || !ReadStopBit(position)) return false;
    return true;
}

bool CEppDecoder::ReadTail(LONGLONG* position)
{
    if (m_bitsLeft == 0 && !ReadRun(position)) return false;
    if (m_level == 0 || m_bitsLeft < kTailBits) {
        *position = m_runStart;
        return false;
    }
    const LONGLONG start = m_runStart;
    const LONGLONG end = m_bitsLeft == kTailBits ? m_runEnd : m_runStart + BitTimes(kTailBits);
    m_bitsLeft -= kTailBits;
    m_runStart = end;
    m_pending.push_back({kEppTail, 1, start, end});
    return true;
}

void CEppDecoder::EmitFrame()
{
    const size_t n = m_pending.size();
    if (m_acknowledge) {
        if (n != 2) return;
        items.Append(kEppAckFrame, 0, m_pending[0].start, m_pending[1].end);
        items.Push(m_pending[0]);
        items.Push(m_pending[1]);
        return;
    }
    // Head, buffer bit, then start bit, data bits and stop bit per character, then the tail.
    items.Append(kEppDataFrame, 0, m_pending[0].start, m_pending[n - 1].end);
    items.Push(m_pending[0]);
    items.Push(m_pending[1]);
    auto character = [this](int type, size_t startBit) {
        items.Push({type, m_pending[startBit + 1].value, m_pending[startBit].start, m_pending[startBit + 2].end});
    };
    for (size_t first = 2; first + 3 * kCrcCharacters + 1 < n; first += 3)
        character(kEppInfo, first);
    character(kEppCrc, n - 7);
    character(kEppCrc, n - 4);
    items.Push(m_pending[n - 1]);
}
