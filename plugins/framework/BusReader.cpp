#include "framework/BusReader.h"

#include "framework/CaptureAccess.h"
#include "platform/core/Trace.h"

BOOL CBusReader::LoadBus()
{
    // Read the stored source at each step, as readers loaded before Analyze stored it expect.
    const BOOL loaded = LoadBus(DecodeContext::From(StoredCaptureInfo(), nullptr));
    if (loaded) m_source = nullptr;
    return loaded;
}

ISampleSource* CBusReader::Source() const { return m_source ? m_source : StoredSampleSource(); }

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
    m_ahead.Forget();
    m_mask = (*buses)[static_cast<size_t>(busIndex)].Mask;
    m_channels.clear();
    for (int channel = 0; channel < static_cast<int>(ChannelMask::kChannels); ++channel)
        if (m_mask.test(static_cast<size_t>(channel))) m_channels.push_back(channel);
    m_word = -1;
    if (!m_channels.empty()) {
        const int first = m_channels.front();
        const int last = m_channels.back();
        const bool neighbouring = last - first + 1 == static_cast<int>(m_channels.size());
        if (neighbouring && first / ChannelMask::kChannelsPerWord == last / ChannelMask::kChannelsPerWord) {
            m_word = first / ChannelMask::kChannelsPerWord;
            m_shift = first % ChannelMask::kChannelsPerWord;
            m_valueBits = ChannelMask::LowBits(static_cast<int>(m_channels.size()));
        }
    }
    return TRUE;
}

bool CBusReader::LowChannelWord(DWORD* word) const
{
    for (int w = 1; w < ChannelMask::kWords; ++w)
        if (m_mask.Words[w] != 0) return false;
    *word = m_mask.Words[0];
    return true;
}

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

int CBusReader::ValueAtSource(LONGLONG position) const
{
    ISampleSource* source = Source();
    if (source == nullptr) return 0;
    // The stored source's value is also known from the changes read ahead.
    const ChannelMask* held = m_ahead.SampleAt(source, position);
    return ComposeValue(held != nullptr ? *held : source->GetSample(position));
}

int CBusReader::HeldChangeAfter(ISampleSource* source, LONGLONG position) const
{
    const int held = m_ahead.After(source, position);
    if (held >= 0) return held;
    if (m_ahead.EndsBefore(source, position)) return -1;
    // A walk that has used up what was held reads more at once; a question elsewhere reads few.
    const bool goesOn =
        source == m_ahead.source && m_ahead.count > 0 && position == m_ahead.positions[m_ahead.count - 1];
    const int size = goesOn ? std::min(2 * m_ahead.size, ReadAhead::kMost) : ReadAhead::kFirst;
    if (m_ahead.positions.size() < static_cast<size_t>(size)) {
        m_ahead.positions.resize(static_cast<size_t>(size));
        m_ahead.samples.resize(static_cast<size_t>(size));
    }
    LONGLONG at = position;
    const int found = source->NextChanges(&at, m_mask, m_ahead.positions.data(), m_ahead.samples.data(), size);
    m_ahead.source = source;
    m_ahead.from = position;
    m_ahead.size = size;
    m_ahead.count = std::clamp(found, 0, size);
    m_ahead.ended = m_ahead.count == 0;
    m_ahead.next = 0;
    return m_ahead.ended ? -1 : 0;
}

BOOL CBusReader::NextSampleRead(LONGLONG* position, ChannelMask* sample) const
{
    ISampleSource* source = Source();
    const int held = source != nullptr ? HeldChangeAfter(source, *position) : -1;
    if (held < 0) {
        *position = GetCaptureEnd();
        return FALSE;
    }
    *position = m_ahead.Take(held);
    if (sample != nullptr) *sample = m_ahead.samples[static_cast<size_t>(held)];
    return TRUE;
}

BOOL CBusReader::NextValueRead(LONGLONG* position, int* value) const
{
    ChannelMask sample;
    if (!NextSampleRead(position, &sample)) return FALSE;
    if (value != nullptr) *value = ComposeValue(sample);
    return TRUE;
}

BOOL CBusReader::PrevValue(LONGLONG* position, int* value) const
{
    ISampleSource* source = Source();
    if (*position == 0 || source == nullptr) return FALSE;
    const ChannelMask sample = source->PrevChange(position, m_mask);
    if (value != nullptr) *value = ComposeValue(sample);
    return TRUE;
}

BOOL CBusReader::NextRise(LONGLONG* position) const { return SeekLow(position) && Next(position); }

BOOL CBusReader::NextFall(LONGLONG* position) const { return SeekHigh(position) && Next(position); }

BOOL CBusReader::NextHighEdge(LONGLONG* position) const
{
    int value = 0;
    if (!NextValue(position, &value)) return FALSE;
    return value != 0 ? TRUE : Next(position);
}

BOOL CBusReader::NextLowEdge(LONGLONG* position) const
{
    int value = 0;
    if (!NextValue(position, &value)) return FALSE;
    return value == 0 ? TRUE : Next(position);
}

BOOL CheckBusWidth(CBusReader& reader, int channels)
{
    return CheckBusWidth(reader, channels, DecodeContext::From(StoredCaptureInfo(), StoredSampleSource()));
}

BOOL CheckBusWidth(CBusReader& reader, int channels, const DecodeContext& context)
{
    if (!reader.LoadBus(context)) return FALSE;
    if (reader.ChannelCount() == channels) return TRUE;
    VYN_TRACE("plug", "bus %d has %d channels, the decoder needs %d", reader.busIndex, reader.ChannelCount(), channels);
    return FALSE;
}
