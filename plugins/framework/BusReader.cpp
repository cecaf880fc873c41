/*
 * Walks the changes of one bus in a sample source and turns them into bus values. LoadBus comes
 * first: it sets the source, the channel list and, where the channels allow it, a shortcut through
 * a single word. Forward steps go through StepRead, which serves them from changes read ahead in
 * batches, and HeldChangeAfter fetches the next batch. CChangeWalk and CClockEdges keep pointers
 * into that batch to step without a call to the reader, so they must take them afresh after each
 * step that goes through it.
 */
#include "framework/BusReader.h"

#include "platform/core/Trace.h"

ISampleSource* CBusReader::Source() const { return m_source; }

// A failure returns before anything is replaced, so the reader keeps its previous bus. A bus
// without channels still loads.
BOOL CBusReader::LoadBus(const DecodeContext& context)
{
    const PlugBusArray* buses = context.buses;
    if (buses == nullptr) {
        VYN_TRACE("plug", "bus %d: no capture info to load it from", busIndex);
        return FALSE;
    }
    if (busIndex < 0 || static_cast<size_t>(busIndex) >= buses->size()) {
        VYN_TRACE("plug", "bus %d: outside the %zu buses of the capture", busIndex, buses->size());
        return FALSE;
    }
    m_source = context.source;
    // Changes held for the former source or mask would be wrong for this bus.
    m_ahead.Forget();
    m_samplesAsked = false;
    m_mask = (*buses)[static_cast<size_t>(busIndex)].Mask;
    m_channels.clear();
    for (int channel = 0; channel < static_cast<int>(ChannelMask::kChannels); ++channel)
        if (m_mask.test(static_cast<size_t>(channel))) m_channels.push_back(channel);
    m_word = -1;
    if (!m_channels.empty()) {
        const int first = m_channels.front();
        const int last = m_channels.back();
        // The channels are in ascending order without duplicates, so the span equals the count
        // only when there are no gaps: 4 to 7 gives 7 - 4 + 1 = 4. Channels 30 to 33 also pass,
        // but they cross a word boundary and so get no shortcut.
        const bool neighbouring = last - first + 1 == static_cast<int>(m_channels.size());
        if (neighbouring && first / ChannelMask::kChannelsPerWord == last / ChannelMask::kChannelsPerWord) {
            m_word = first / ChannelMask::kChannelsPerWord;
            m_shift = first % ChannelMask::kChannelsPerWord;
            m_valueBits = ChannelMask::LowBits(static_cast<int>(m_channels.size()));
        }
    }
    return TRUE;
}

// Fails, leaving *word alone, when any channel of the bus lies beyond the first word.
bool CBusReader::LowChannelWord(DWORD* word) const
{
    for (int w = 1; w < ChannelMask::kWords; ++w)
        if (m_mask.Words[w] != 0) return false;
    *word = m_mask.Words[0];
    return true;
}

// The general way, for channels in any position: the k-th channel of the mask becomes bit k, so
// channels 3 and 9 give bits 0 and 1. Channels past the 32nd are left out because the result has
// no room for them.
int CBusReader::ComposeChannelByChannel(const ChannelMask& sample) const
{
    const size_t bits = m_channels.size() < 32 ? m_channels.size() : 32;
    unsigned value = 0;
    for (size_t k = 0; k < bits; ++k) {
        const int channel = m_channels[k];
        const DWORD level = (sample.Words[channel / 32] >> (channel % 32)) & 1u;
        value |= level << k;
    }
    return static_cast<int>(value);
}

// Asks the source only when the held changes do not cover the position; without a source the value
// is 0.
int CBusReader::ValueAtSource(LONGLONG position) const
{
    ISampleSource* source = Source();
    if (source == nullptr) return 0;
    // The source's value is also known from the changes read ahead.
    const int held = m_ahead.HeldAt(source, position);
    return held >= 0 ? HeldValue(held) : ComposeValue(source->GetSample(position));
}

// Returns the index in the batch of the first change after position, reading a new batch if
// needed, or -1 when no more changes come.
int CBusReader::HeldChangeAfter(ISampleSource* source, LONGLONG position, bool wholeSamples) const
{
    const int held = m_ahead.After(source, position);
    if (held >= 0) return held;
    // An empty batch has already shown that nothing follows, so the source need not be asked
    // again.
    if (m_ahead.EndsBefore(source, position)) return -1;
    // A walk that has used up what was held reads more at once, one that steps on a little past
    // it (to the next word) as much again; a question elsewhere reads few.
    const bool heldBefore = source == m_ahead.source && m_ahead.count > 0;
    const LONGLONG lastHeld = heldBefore ? m_ahead.positions[m_ahead.count - 1] : 0;
    // With a batch read from 100 whose last change is at 300, asking from 300 doubles the size up
    // to kMost, asking from 450 keeps it because the gap is within the 200 covered, and asking
    // from 600 or going back starts small.
    const bool goesOn = heldBefore && position == lastHeld;
    const bool stepsOn = heldBefore && position > lastHeld && position - lastHeld <= lastHeld - m_ahead.from;
    const int size = goesOn ? std::min(2 * m_ahead.size, ReadAhead::kMost) : stepsOn ? m_ahead.size : ReadAhead::kFirst;
    if (m_ahead.positions.size() < static_cast<size_t>(size)) m_ahead.positions.resize(static_cast<size_t>(size));
    // Channels that do not share one word can only be composed from whole samples.
    const bool whole = wholeSamples || m_word < 0;
    const int found = whole ? ReadSamples(source, position, size) : ReadWords(source, position, size);
    m_ahead.source = source;
    m_ahead.from = position;
    m_ahead.size = size;
    // A negative answer counts as no changes, and the count cannot exceed the room provided.
    m_ahead.count = std::clamp(found, 0, size);
    m_ahead.ended = m_ahead.count == 0;
    m_ahead.wholeSamples = whole;
    // Values are worked out on demand, and those of the previous batch no longer apply.
    m_ahead.valuesFilled = false;
    m_ahead.next = 0;
    // This number goes out with the held changes, so one batch can be told from another.
    ++m_ahead.reads;
    return m_ahead.ended ? -1 : 0;
}

int CBusReader::ReadWords(ISampleSource* source, LONGLONG position, int size) const
{
    if (m_ahead.words.size() < static_cast<size_t>(size)) m_ahead.words.resize(static_cast<size_t>(size));
    // A copy, because the source may move the position it is given, while the caller's has to stay
    // until a change is accepted.
    LONGLONG at = position;
    return source->NextGroupChanges(&at, m_word, m_mask.Words[m_word], m_ahead.positions.data(), m_ahead.words.data(),
                                    size);
}

// Converts the whole batch from words to bus values, once per batch. It needs a batch read as
// words, so callers turn whole-sample batches away first.
void CBusReader::FillValues() const
{
    if (m_ahead.valuesFilled) return;
    const auto count = static_cast<size_t>(m_ahead.count);
    if (m_ahead.values.size() < count) m_ahead.values.resize(count);
    const WordValue value = ValueInWord();
    for (size_t k = 0; k < count; ++k)
        m_ahead.values[k] = value(m_ahead.words[k]);
    m_ahead.valuesFilled = true;
}

int CBusReader::ReadSamples(ISampleSource* source, LONGLONG position, int size) const
{
    if (m_ahead.samples.size() < static_cast<size_t>(size)) m_ahead.samples.resize(static_cast<size_t>(size));
    LONGLONG at = position;
    return source->NextChanges(&at, m_mask, m_ahead.positions.data(), m_ahead.samples.data(), size);
}

// The common step: moves *position to the next change and returns its index in the batch. When
// there is none, *position goes to the end of the source, or to 0 without a source, and the result
// is -1.
int CBusReader::StepRead(LONGLONG* position, bool wholeSamples) const
{
    ISampleSource* source = Source();
    const int held = source != nullptr ? HeldChangeAfter(source, *position, wholeSamples) : -1;
    if (held < 0) {
        *position = source != nullptr ? source->GetEnd() : 0;
        return -1;
    }
    *position = m_ahead.Take(held);
    return held;
}

BOOL CBusReader::NextSampleRead(LONGLONG* position, ChannelMask* sample) const
{
    // Words held so far say nothing of the other channels: read on as whole samples.
    if (!m_samplesAsked) {
        // Stays set until the next LoadBus, so value and word steps read whole samples from then
        // on too, and mixing the calls does not throw batches away.
        m_samplesAsked = true;
        m_ahead.Forget();
    }
    const int held = StepRead(position, true);
    if (held < 0) return FALSE;
    if (sample != nullptr) *sample = m_ahead.samples[static_cast<size_t>(held)];
    return TRUE;
}

BOOL CBusReader::NextValueRead(LONGLONG* position, int* value) const
{
    const int held = StepRead(position, m_samplesAsked);
    if (held < 0) return FALSE;
    if (value != nullptr) *value = HeldValue(held);
    return TRUE;
}

BOOL CBusReader::NextWordRead(LONGLONG* position, DWORD* word) const
{
    // Unlike reaching the end, this failure leaves *position where it was.
    if (m_word < 0) {
        VYN_TRACE("plug", "bus %d: its channels are not neighbours inside one word", busIndex);
        return FALSE;
    }
    const int held = StepRead(position, m_samplesAsked);
    if (held < 0) return FALSE;
    *word = HeldWord(held);
    return TRUE;
}

// Hands out the rest of the batch as pointers into the reader's own buffers, which the next batch
// overwrites. A batch of whole samples has no words to offer and gives an empty result.
CBusReader::HeldChanges CBusReader::HeldAfterLastStep() const
{
    if (m_ahead.wholeSamples) return {};
    FillValues();
    HeldChanges held = HeldWordsAfterLastStep();
    held.values = m_ahead.values.data() + m_ahead.next;
    return held;
}

// The same without the values, which stay null, for callers that work on raw words and can skip
// converting them.
CBusReader::HeldChanges CBusReader::HeldWordsAfterLastStep() const
{
    if (m_ahead.wholeSamples) return {};
    const auto next = static_cast<size_t>(m_ahead.next);
    return {m_ahead.positions.data() + next, nullptr, m_ahead.words.data() + next, m_ahead.count - m_ahead.next,
            m_ahead.reads};
}

bool CChangeWalk::NextRead(LONGLONG* position, int* value)
{
    if (!m_line->NextValue(position, value)) {
        // At the end the old pointers are dropped, so no later step is served from them.
        m_held = {};
        return false;
    }
    Hold(*position);
    return true;
}

bool CChangeWalk::NextWordRead(LONGLONG* position, DWORD* word)
{
    if (!m_line->NextWord(position, word)) {
        m_held = {};
        return false;
    }
    Hold(*position);
    return true;
}

// Starts again at the front of what remains after the step just made; m_last notes where that step
// ended.
void CChangeWalk::Hold(LONGLONG position)
{
    m_held = m_line->HeldAfterLastStep();
    m_next = 0;
    m_last = position;
}

CClockEdges::CClockEdges(const CBusReader& clock, int samplingLevel, const std::vector<const CBusReader*>& lines)
    : m_clock(&clock),
      m_samplingLevel(samplingLevel),
      m_lines(lines),
      m_inWord(clock.ValueWord() >= 0),
      m_clockLevel(clock.ValueInWord())
{
    // One line outside the clock's word is enough to rule out the shortcut, since a single word
    // must then show the clock and every line.
    for (const CBusReader* line : lines)
        m_inWord = m_inWord && line->ValueWord() == clock.ValueWord();
}

BOOL CClockEdges::SettleRead(LONGLONG* position)
{
    // The reader may read afresh or stay where it is: its changes are held again from the next step.
    m_count = 0;
    // Seeks the level opposite to the sampling one, so that the next clock change is a sampling
    // edge.
    return m_samplingLevel != 0 ? m_clock->SeekLow(position) : m_clock->SeekHigh(position);
}

BOOL CClockEdges::NextRead(LONGLONG* position, DWORD* levels)
{
    m_count = 0;
    if (m_inWord) {
        DWORD word = 0;
        if (!m_clock->NextWord(position, &word)) return FALSE;
        if (levels != nullptr) *levels = word;
        Hold(*position);
        return TRUE;
    }
    // A caller that does not want the levels is spared the whole sample.
    if (levels == nullptr) return m_clock->Next(position);
    ChannelMask sample;
    if (!m_clock->NextSample(position, &sample)) return FALSE;
    *levels = 0;
    for (size_t k = 0; k < m_lines.size(); ++k)
        *levels |= static_cast<DWORD>(m_lines[k]->ComposeValue(sample) & 1) << k;
    return TRUE;
}

// Reads one bit: the sampling edge with its levels, then the following clock edge as the bit's
// end. It expects *position to lie just before a sampling edge, which is what settling arranges.
CClockEdges::BitsStop CClockEdges::NextBitRead(LONGLONG* position, Bit* bit, LONGLONG before)
{
    const LONGLONG from = *position;
    // Mostly the bit's edges lie on both sides of the last change held.
    const BOOL sampled =
        Holds(*position) ? (bit->levels = m_words[m_next], Next(position)) : NextRead(position, &bit->levels);
    if (!sampled) return BitsStop::kClockEnd;
    bit->sample = *position;
    if (bit->sample > before) {
        // Not passed, as where its edges are held: the next steps go from `from` through the
        // reader, whatever pieces the changes came in.
        m_count = 0;
        *position = from;
        return BitsStop::kPast;
    }
    // If the clock stops after the sampling edge, the bit is taken to last until `before`.
    bit->end = Next(position) ? *position : before;
    return BitsStop::kVisit;
}

// Collects levels into scratch until count is reached or the walk stops. The levels are stored
// before the count is tested, so count must be at least 1 and scratch must have room for that
// many.
CClockEdges::BitsStop CClockEdges::ReadBitsOneByOne(LONGLONG* position, LONGLONG before, int count, DWORD* scratch,
                                                    Bits* bits)
{
    *bits = {scratch, 1, 0, {}, {}};
    return ForEachBit(position, before, [&](const Bit& bit) {
        if (bits->count == 0) bits->first = bit;
        bits->last = bit;
        scratch[bits->count] = bit.levels;
        return ++bits->count < count;
    });
}

// Takes words only, as the clock's level can be read from them directly.
void CClockEdges::Hold(LONGLONG position)
{
    const CBusReader::HeldChanges held = m_clock->HeldWordsAfterLastStep();
    m_positions = held.positions;
    m_words = held.words;
    m_count = held.count;
    m_next = 0;
    m_last = position;
}

// Goes straight to the source, since the read-ahead only serves forward steps. Nothing lies before
// position 0.
BOOL CBusReader::PrevValue(LONGLONG* position, int* value) const
{
    ISampleSource* source = Source();
    if (*position == 0 || source == nullptr) return FALSE;
    const ChannelMask sample = source->PrevChange(position, m_mask);
    if (value != nullptr) *value = ComposeValue(sample);
    return TRUE;
}

// From a low level the next change must be a rise, so waiting for low first skips the rest of a
// high phase.
BOOL CBusReader::NextRise(LONGLONG* position) const { return SeekLow(position) && Next(position); }

BOOL CBusReader::NextFall(LONGLONG* position) const { return SeekHigh(position) && Next(position); }

BOOL CBusReader::NextHighEdge(LONGLONG* position) const
{
    int value = 0;
    if (!NextValue(position, &value)) return FALSE;
    // On a one-channel line the changes alternate, so if this one went low the next goes high.
    return value != 0 ? TRUE : Next(position);
}

BOOL CBusReader::NextLowEdge(LONGLONG* position) const
{
    int value = 0;
    if (!NextValue(position, &value)) return FALSE;
    return value == 0 ? TRUE : Next(position);
}

// Loads the bus itself, so the count is that of the current capture; the reader is left loaded
// even when the width does not fit.
BOOL CheckBusWidth(CBusReader& reader, int channels, const DecodeContext& context)
{
    if (!reader.LoadBus(context)) return FALSE;
    if (reader.ChannelCount() == channels) return TRUE;
    VYN_TRACE("plug", "bus %d has %d channels, the decoder needs %d", reader.busIndex, reader.ChannelCount(), channels);
    return FALSE;
}
