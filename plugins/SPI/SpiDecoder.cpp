#include "SpiDecoder.h"

#include "SerialWords.h"
#include "platform/core/Trace.h"

void CSpiDecoder::ApplySettings(const CSpiSettings& settings)
{
    clock.busIndex = settings.clockBus;
    if (settings.chipSelectChoice != kSpiNoChipSelect) chipSelect.busIndex = settings.chipSelectChoice - 1;
    if (settings.mosiUsed) mosi.busIndex = settings.mosiBus;
    if (settings.misoUsed) miso.busIndex = settings.misoBus;
}

BOOL CSpiDecoder::LoadBuses(const CSpiSettings& settings, const DecodeContext& context)
{
    if (!CheckBusWidth(clock, 1, context)) return FALSE;
    if (settings.chipSelectChoice != kSpiNoChipSelect && !CheckBusWidth(chipSelect, 1, context)) return FALSE;
    if (settings.mosiUsed && !CheckBusWidth(mosi, 1, context)) return FALSE;
    if (settings.misoUsed && !CheckBusWidth(miso, 1, context)) return FALSE;
    return TRUE;
}

BOOL CSpiDecoder::Decode(const CSpiSettings& settings, const DecodeContext& context)
{
    mosiWords.Clear();
    misoWords.Clear();
    if (settings.frameLength < 1) {
        VYN_TRACE("spi", "frame length %d: a word needs at least one bit", settings.frameLength);
        return FALSE;
    }
    m_captureEnd = context.end;
    m_useChipSelect = settings.chipSelectChoice != kSpiNoChipSelect;
    m_clearOnCsInvalid = settings.clearDataWhenCsInvalid != 0;
    // Modes 0 and 3 sample on the rising clock edge, modes 1 and 2 on the falling one.
    m_samplesOnRise = settings.mode == kSpiMode0 || settings.mode == kSpiMode3;
    m_frameLength = settings.frameLength;
    m_selectStart = m_selectEnd = 0;
    m_lines.clear();
    if (settings.mosiUsed) m_lines.push_back({&mosi, &mosiWords});
    if (settings.misoUsed) m_lines.push_back({&miso, &misoWords});
    for (DataLine& line : m_lines)
        line.bits.lsbFirst = settings.bitOrder == kSpiLsbFirst;
    LONGLONG position = 0;
    while (!m_lines.empty() && position < m_captureEnd) {
        if (!SeekFrame(&position)) {
            position = m_frameEnd;
        } else if (ReadWord(&position)) {
            for (DataLine& line : m_lines)
                EmitWord(*line.words, kSpiWordItem, static_cast<int>(line.bits.ToUInt()), m_wordStart, m_wordEnd);
        }
    }
    return TRUE;
}

BOOL CSpiDecoder::SeekFrame(LONGLONG* position)
{
    if (!m_useChipSelect) {  // the whole capture is one frame
        m_frameEnd = m_captureEnd;
        return TRUE;
    }
    // The words of a frame follow each other inside one low stretch of chip select, whose end is
    // known from the frame's first word.
    if (*position >= m_selectStart && *position < m_selectEnd) return TRUE;
    // A frame begins where chip select is low (its falling edge) ...
    if (!chipSelect.SeekLow(position)) {
        m_frameEnd = m_captureEnd;
        *position = m_captureEnd;
        return FALSE;
    }
    // ... and ends at its rising edge.
    m_selectStart = m_frameEnd = *position;
    if (!chipSelect.SeekHigh(&m_frameEnd)) m_frameEnd = m_captureEnd;
    m_selectEnd = m_frameEnd;
    if (m_frameEnd == m_captureEnd) return TRUE;
    // Without clearing, a word runs on across the high time up to the next falling edge.
    if (!m_clearOnCsInvalid && !chipSelect.SeekLow(&m_frameEnd)) m_frameEnd = m_captureEnd;
    return TRUE;
}

BOOL CSpiDecoder::ReadWord(LONGLONG* position)
{
    // The clock first settles at the level that comes before the sampling edge.
    const BOOL settled = m_samplesOnRise ? clock.SeekLow(position) : clock.SeekHigh(position);
    if (!settled) {
        *position = m_captureEnd;
        return FALSE;
    }
    m_wordStart = m_wordEnd = 0;
    for (DataLine& line : m_lines)
        line.bits.Clear();
    for (int bit = 0; bit < m_frameLength; ++bit) {
        if (bit == 0) m_wordStart = *position;
        ChannelMask levels;                          // every line's level at the sampling edge
        if (!clock.NextSample(position, &levels)) {  // the sampling edge
            *position = m_captureEnd;
            return FALSE;
        }
        if (*position > m_frameEnd) {  // chip select ended inside the word: the word is dropped
            *position = m_frameEnd;
            return FALSE;
        }
        const LONGLONG sample = *position;
        for (DataLine& line : m_lines)
            line.bits.PushBit(line.reader->ComposeValue(levels) == 1);
        if (!clock.Next(position)) *position = m_frameEnd;  // the edge after the sampling edge
        // A word does not reach back over an idle time longer than the half clock period.
        if (bit == 0 && *position - sample < sample - m_wordStart) m_wordStart = sample;
        if (bit == m_frameLength - 1) {
            m_wordEnd = *position <= m_frameEnd ? *position : sample;
            *position = m_wordEnd;
        } else if (*position > m_frameEnd) {
            *position = m_frameEnd;
            return FALSE;
        }
    }
    return TRUE;
}
