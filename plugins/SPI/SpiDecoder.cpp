#include "SpiDecoder.h"

#include <algorithm>

#include "SerialWords.h"
#include "platform/core/Trace.h"

namespace {

// The clock's edges with the data lines' levels at each sampling edge, read from the clock's word
// of the samples: every data line lies in that word (most captures), and no whole sample is held.
class WordEdges {
public:
    explicit WordEdges(const CBusReader& clock) : m_walk(&clock) {}
    BOOL NextSampling(LONGLONG* position) { return m_walk.NextWord(position, &m_word); }
    BOOL Next(LONGLONG* position)
    {
        DWORD word = 0;
        return m_walk.NextWord(position, &word);
    }
    bool Level(const CBusReader& line) const { return line.ValueInWord()(m_word) == 1; }
    CChangeWalk* Walk() { return &m_walk; }

private:
    CChangeWalk m_walk;
    DWORD m_word = 0;
};

// The same from whole samples, for data lines in other words of the samples than the clock.
class SampleEdges {
public:
    explicit SampleEdges(const CBusReader& clock) : m_clock(clock) {}
    BOOL NextSampling(LONGLONG* position) { return m_clock.NextSample(position, &m_levels); }
    BOOL Next(LONGLONG* position) { return m_clock.Next(position); }
    bool Level(const CBusReader& line) const { return line.ComposeValue(m_levels) == 1; }
    CChangeWalk* Walk() { return nullptr; }

private:
    const CBusReader& m_clock;
    ChannelMask m_levels;
};

}  // namespace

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
    m_lsbFirst = settings.bitOrder == kSpiLsbFirst;
    m_lines.clear();
    if (settings.mosiUsed) m_lines.push_back({&mosi, &mosiWords, {}});
    if (settings.misoUsed) m_lines.push_back({&miso, &misoWords, {}});
    bool inClockWord = clock.ValueWord() >= 0;
    for (const DataLine& line : m_lines)
        inClockWord = inClockWord && line.reader->ValueWord() == clock.ValueWord();
    if (inClockWord) {
        WordEdges edges(clock);
        DecodeWords(edges);
    } else {
        SampleEdges edges(clock);
        DecodeWords(edges);
    }
    return TRUE;
}

template <class ClockEdges>
void CSpiDecoder::DecodeWords(ClockEdges& edges)
{
    LONGLONG position = 0;
    while (!m_lines.empty() && position < m_captureEnd) {
        if (!SeekFrame(&position)) {
            position = m_frameEnd;
            continue;
        }
        const HeldWord held = ReadHeldWord(&position, edges.Walk());
        if (held == kNotHeld ? ReadWord(&position, edges) : held == kWordRead) {
            for (DataLine& line : m_lines)
                EmitWord(*line.words, kSpiWordItem, static_cast<int>(line.bits.Value()), m_wordStart, m_wordEnd);
        }
    }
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

CSpiDecoder::HeldWord CSpiDecoder::ReadHeldWord(LONGLONG* position, CChangeWalk* walk)
{
    const CBusReader::HeldChanges held = walk != nullptr ? walk->HeldAfter(*position) : CBusReader::HeldChanges{};
    if (held.count == 0) return kNotHeld;
    // The clock (one channel) flips at each change: it has settled at the level before the
    // sampling edge unless its first change ahead goes to that level.
    const int samplingLevel = m_samplesOnRise ? 1 : 0;
    const int first = held.values[0] == samplingLevel ? 0 : 1;
    const int end = first + 2 * m_frameLength;  // past the edge after the last sampling edge
    const int last = std::min(end, held.count);
    // The changes up to the frame's end (the positions ascend; mostly all of them).
    const LONGLONG* positions = held.positions;
    const int inside = positions[last - 1] <= m_frameEnd
                           ? last
                           : static_cast<int>(std::upper_bound(positions, positions + last, m_frameEnd) - positions);
    // The first edge past the frame's end that ReadWord meets (from the sampling edge on) tells
    // how the word ends; without it, all the word's edges must be held.
    const int beyond = std::max(inside, first);
    if (beyond >= last && last < end) return kNotHeld;
    if (beyond < end - 1) {
        // Chip select ended inside the word before its last sampling edge: the word is dropped.
        *position = m_frameEnd;
        if (inside > 0) walk->Skip(inside);
        return kWordDropped;
    }
    m_wordStart = first == 0 ? *position : positions[0];
    const LONGLONG sample = positions[first];
    // A word does not reach back over an idle time longer than the half clock period.
    if (positions[first + 1] - sample < sample - m_wordStart) m_wordStart = sample;
    for (DataLine& line : m_lines) {
        line.bits.Start(m_lsbFirst);
        line.bits.PushEach(held.words + first, end - first, 2, line.reader->ValueInWord());
    }
    // The word ends at the edge after its last sampling edge, or at that edge when chip select
    // ended between the two.
    const int taken = beyond >= end ? end : end - 1;
    m_wordEnd = *position = positions[taken - 1];
    walk->Skip(taken);
    return kWordRead;
}

template <class ClockEdges>
BOOL CSpiDecoder::ReadWord(LONGLONG* position, ClockEdges& edges)
{
    // The clock first settles at the level that comes before the sampling edge.
    const BOOL settled = m_samplesOnRise ? clock.SeekLow(position) : clock.SeekHigh(position);
    if (!settled) {
        *position = m_captureEnd;
        return FALSE;
    }
    m_wordStart = m_wordEnd = 0;
    for (DataLine& line : m_lines)
        line.bits.Start(m_lsbFirst);
    for (int bit = 0; bit < m_frameLength; ++bit) {
        if (bit == 0) m_wordStart = *position;
        if (!edges.NextSampling(position)) {  // the sampling edge
            *position = m_captureEnd;
            return FALSE;
        }
        if (*position > m_frameEnd) {  // chip select ended inside the word: the word is dropped
            *position = m_frameEnd;
            return FALSE;
        }
        const LONGLONG sample = *position;
        for (DataLine& line : m_lines)
            line.bits.Push(edges.Level(*line.reader));
        if (!edges.Next(position)) *position = m_frameEnd;  // the edge after the sampling edge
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
