#pragma once
// The generic clocked-bus decoder: on each chosen clock event it samples a bit of each data line
// and groups the bits into words of a fixed width, framed by the chip select (low, high, or every
// edge) or, without one, by a clock timeout; it can skip bits at the start of each frame and
// after each word. DATA1 and DATA2 are read together in one walk over the clock and chip select:
// where their words lie does not depend on the data.
#include "ClocklineSettings.h"
#include "EdgeWalk.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/ResultTimeline.h"

inline constexpr int kClocklineWordItem = 1;

struct ItemStyle;

class CClocklineDecoder {
public:
    CBusReader clock, chipSelect, data1, data2;
    ResultTimeline data1Words, data2Words;

    void ApplySettings(const CClocklineSettings& settings);
    BOOL LoadBuses(const CClocklineSettings& settings, const DecodeContext& context);
    // Both data lines in use into their rows. FALSE for a width below 1.
    BOOL Decode(const CClocklineSettings& settings, const DecodeContext& context);

    // The items of output row `output`: the form's DATA1 row first, then DATA2.
    const ResultTimeline& OutputTimeline(int output) const { return output == 0 ? data1Words : data2Words; }
    // How its item types look (in ClocklinePlug.cpp, beside the plug-in's form).
    static const std::vector<ItemStyle>& ItemStyles();
    // The longest clock phase of the last decode, in samples.
    LONGLONG ClockTimeout() const { return m_clockTimeout; }

private:
    // What a sampled bit is in its word: the first bit (or a frame's first delay bit), the last
    // bit, or any other.
    enum Role { kFirstBit = 0, kLastBit = 1, kOtherBit = 2 };
    // True: the bit was read (each data line's level in `levels`, line k's in bit k); false: the
    // word is abandoned and pos says where the search goes on.
    using Sampler = bool (CClocklineDecoder::*)(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);

    void DecodeLines();
    bool FindFrameWindow(LONGLONG& pos);
    bool SkipBits(LONGLONG& pos, int count, bool firstIsWordStart);
    bool DecodeWord(LONGLONG& pos);

    bool SampleRisingEdge(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    bool SampleFallingEdge(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    bool SampleAtHigh(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    bool SampleAtLow(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    bool SampleBothEdges(LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    // An edge sampler: the bit where the clock leaves `before`, the phase up to the next change
    // decides whether the word goes on.
    bool SampleOnEdge(bool before, LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    // A level sampler: the bit at the end of the clock's `level` phase.
    bool SampleAtLevelEnd(bool level, LONGLONG& bitStart, LONGLONG& pos, unsigned& levels, Role role);
    bool SeekLevel(bool level, LONGLONG& pos) const;
    bool TooLong(LONGLONG length) const { return length > m_clockTimeout; }
    // The data lines' levels at pos, line k's in bit k.
    unsigned DataAt(LONGLONG pos)
    {
        unsigned levels = 0;
        for (int k = 0; k < m_lineCount; ++k)
            levels |= (m_clockWalk.ValueAt(*m_lines[k].data, pos) == 1 ? 1u : 0u) << k;
        return levels;
    }
    bool Fail(LONGLONG& bitStart, LONGLONG& pos);  // no further clock change

    CEdgeWalk m_clockWalk;  // the clock's edges, with the data lines' levels at them
    // The data lines in use, read together (their words lie at the same places).
    struct DataLine {
        const CBusReader* data = nullptr;
        ResultTimeline* row = nullptr;
        CBitVector bits{32};
    };
    DataLine m_lines[2];
    int m_lineCount = 0;
    Sampler m_sampler = &CClocklineDecoder::SampleRisingEdge;
    int m_csMode = kCsActiveLow;
    bool m_clearOnCsInactive = true;
    bool m_idleHigh = false;
    int m_width = 8;
    int m_delayBits = 0;
    int m_ignoreBits = 0;
    LONGLONG m_windowEnd = 0;
    LONGLONG m_captureEnd = 0;
    LONGLONG m_clockTimeout = 0;
};
