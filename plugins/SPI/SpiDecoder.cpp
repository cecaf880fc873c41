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
    m_selectSteps = CChangeWalk(&chipSelect);
    m_lsbFirst = settings.bitOrder == kSpiLsbFirst;
    m_lines.clear();
    if (settings.mosiUsed) m_lines.push_back({&mosi, &mosiWords, 0, 0});
    if (settings.misoUsed) m_lines.push_back({&miso, &misoWords, 0, 0});
    m_levels.assign(static_cast<size_t>(m_frameLength), 0);
    std::vector<const CBusReader*> readers;
    for (const DataLine& line : m_lines)
        readers.push_back(line.reader);
    CClockEdges edges(clock, m_samplesOnRise ? 1 : 0, readers);
    for (size_t k = 0; k < m_lines.size(); ++k)
        m_lines[k].levelBit = edges.LevelBit(k);
    LONGLONG position = 0;
    while (!m_lines.empty() && position < m_captureEnd) {
        if (!SeekFrame(&position)) {
            position = m_frameEnd;
            continue;
        }
        if (ReadWord(&position, edges)) {
            for (DataLine& line : m_lines)
                EmitWord(*line.words, kSpiWordItem, static_cast<int>(line.value), m_wordStart, m_wordEnd);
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
    // A frame begins where chip select is low (its falling edge; mostly the next change after the
    // low stretch's end, where the last word ended) ...
    const bool atSelectEnd = *position == m_selectEnd && m_selectEnd > m_selectStart;
    if (!(atSelectEnd ? NextSelectChange(position) : chipSelect.SeekLow(position))) {
        m_frameEnd = m_captureEnd;
        *position = m_captureEnd;
        return FALSE;
    }
    // ... and ends at its rising edge, the next change.
    m_selectStart = m_frameEnd = *position;
    if (!NextSelectChange(&m_frameEnd)) m_frameEnd = m_captureEnd;
    m_selectEnd = m_frameEnd;
    if (m_frameEnd == m_captureEnd) return TRUE;
    // Without clearing, a word runs on across the high time up to the next falling edge.
    if (!m_clearOnCsInvalid && !NextSelectChange(&m_frameEnd)) m_frameEnd = m_captureEnd;
    return TRUE;
}

bool CSpiDecoder::NextSelectChange(LONGLONG* position)
{
    int level = 0;
    return m_selectSteps.Next(position, &level);
}

BOOL CSpiDecoder::ReadWord(LONGLONG* position, CClockEdges& edges)
{
    // The clock first settles at the level that comes before the sampling edge.
    LONGLONG at = *position;
    if (!edges.Settle(&at)) {
        *position = m_captureEnd;
        return FALSE;
    }
    const LONGLONG settled = at;
    // The bits up to chip select's end (past it the word is dropped, but for its last bit's end).
    CClockEdges::Bits bits;
    const CClockEdges::BitsStop stop = edges.ReadBits(&at, m_frameEnd, m_frameLength, m_levels.data(), &bits);
    if (stop == CClockEdges::BitsStop::kClockEnd || bits.count < m_frameLength) {
        *position = stop == CClockEdges::BitsStop::kClockEnd ? m_captureEnd : m_frameEnd;
        return FALSE;
    }
    // A word does not reach back over an idle time longer than the half clock period.
    const CClockEdges::Bit& first = bits.first;
    m_wordStart = first.end - first.sample < first.sample - settled ? first.sample : settled;
    // The word ends at the edge after its last sampling edge, or at that edge when chip select
    // ended between the two.
    m_wordEnd = *position = bits.last.end <= m_frameEnd ? bits.last.end : bits.last.sample;
    // A frame longer than a number holds reads as 0.
    for (DataLine& line : m_lines)
        line.value = m_frameLength > 32 ? 0
                     : m_lsbFirst       ? bits.LowFirst(line.levelBit)
                                        : bits.ShiftInto(0, line.levelBit);
    return TRUE;
}
