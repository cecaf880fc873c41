#pragma once
// CBusReader: one bus of the host's bus list read as values and edges over the stored sample
// source. Walking goes change by change (NextChange under the bus mask), never sample by sample.
//
// Every channel of the bus takes part in its value, channels 32 to 255 included; the value holds
// the bus's lowest 32 channels (channel k of the bus, counted from the lowest, is bit k). Trigger
// records and commands can only name channels 0 to 31: LowChannelWord says whether that is so.
#include <vector>

#include "ChannelMask.h"
#include "framework/DecodeContext.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CBusReader {
public:
    CBusReader() = default;
    virtual ~CBusReader() = default;

    int busIndex = 0;  // index into the stored capture info's buses, set before LoadBus
    CString name;      // kept for the plug-in; loading does not change it

    // Copies the bus's mask from the context's bus list and lists its channels; the reader then
    // walks the context's samples. 0 (the reader unchanged) without buses or with the index
    // outside the bus list.
    BOOL LoadBus(const DecodeContext& context);
    // The same from the capture stored by the last Analyze or settings dialog.
    BOOL LoadBus();
    const ChannelMask& Mask() const { return m_mask; }
    int ChannelCount() const { return static_cast<int>(m_mask.count()); }
    // The mask as word 0 when the bus has no channel above 31; false otherwise.
    bool LowChannelWord(DWORD* word) const;

    // Inline for the common bus of neighbouring channels: decoders compose at every edge.
    int ComposeValue(const ChannelMask& sample) const
    {
        if (m_word >= 0) return static_cast<int>((sample.Words[m_word] >> m_shift) & m_valueBits);
        return ComposeChannelByChannel(sample);
    }
    // The word of the samples that holds the whole bus when its channels are neighbours inside
    // one word (-1 otherwise), and how the bus's value is read from that word alone.
    int ValueWord() const { return m_word; }
    struct WordValue {
        int shift;
        DWORD bits;
        int operator()(DWORD word) const { return static_cast<int>((word >> shift) & bits); }
    };
    WordValue ValueInWord() const { return {m_shift, m_valueBits}; }
    int ValueAt(LONGLONG position) const;
    BOOL IsLowAt(LONGLONG position) const { return ValueAt(position) == 0; }
    BOOL IsHighAt(LONGLONG position) const { return ValueAt(position) != 0; }

    // The stepping operations return 0 at the capture end and leave the position at GetEnd.
    BOOL NextValue(LONGLONG* position, int* value) const;
    // The whole sample at the next change, for decoders that read other buses on this one's edges.
    BOOL NextSample(LONGLONG* position, ChannelMask* sample) const;
    BOOL Next(LONGLONG* position) const;
    BOOL PrevValue(LONGLONG* position, int* value) const;  // 0 at position 0
    BOOL SeekLow(LONGLONG* position) const;                // stays where the bus is 0
    BOOL SeekHigh(LONGLONG* position) const;               // stays where the bus is not 0
    BOOL NextRise(LONGLONG* position) const;               // where the bus leaves 0
    BOOL NextFall(LONGLONG* position) const;               // where the bus returns to 0
    BOOL NextHighEdge(LONGLONG* position) const;           // first sample leaving 0, after the start
    BOOL NextLowEdge(LONGLONG* position) const;            // first sample back at 0, after the start

private:
    int ComposeChannelByChannel(const ChannelMask& sample) const;
    ISampleSource* Source() const;

    ISampleSource* m_source = nullptr;  // null: the stored source of the last Analyze
    ChannelMask m_mask;
    std::vector<int> m_channels;  // lowest first; the value's bit k is m_channels[k]
    // A bus of neighbouring channels inside one word (most buses) is read with one shift:
    // its value is word m_word shifted down by m_shift, under m_valueBits. -1: channel by channel.
    int m_word = -1;
    int m_shift = 0;
    DWORD m_valueBits = 0;
};

// LoadBus succeeds and the bus has exactly `channels` channels.
BOOL CheckBusWidth(CBusReader& reader, int channels);
BOOL CheckBusWidth(CBusReader& reader, int channels, const DecodeContext& context);
