#pragma once
// The Modified Miller decoder. A bit cell is measured from its start to the next pause (a short
// pulse away from the idle level) in half bits: a 1 has its pause in the middle, a 0 at its start
// unless a 1 came before it. Frames are an optional start bit, a word and an optional parity bit;
// a gap longer than one and a half bits ends a frame. The capture is read change by change.
#include "MilerSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

inline constexpr int kMilerStartItem = 1;
inline constexpr int kMilerDataItem = 2;
inline constexpr int kMilerParityItem = 3;

struct MilerTiming {
    LONGLONG tMin = 0;  // bounds of a half bit
    LONGLONG tMax = 0;
    LONGLONG t = 0;  // one bit
};
MilerTiming MilerTimingFor(const CMilerSettings& settings, double sampleRate);

class CMilerDecoder {
public:
    CBusReader data;
    ResultTimeline decoded;
    ResultTimeline bits;

    void ApplySettings(const CMilerSettings& settings) { data.busIndex = settings.bus; }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(data, 1, context); }
    // The whole capture at the capture's rate; FALSE (nothing decoded) for timing that cannot work.
    BOOL Decode(const CMilerSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return decoded; }

private:
    struct Span {
        LONGLONG start = 0;
        LONGLONG end = 0;
        int value = 0;
    };
    BOOL ReadCell(LONGLONG* pos);
    BOOL ReadStartCell(LONGLONG* pos);
    BOOL ReadWordBits(LONGLONG* pos);
    BOOL ReadParityCell(LONGLONG* pos);
    void EmitFrame();
    // The cell from its start to the edge at pos (the first edge after the start, or the end of
    // the pause at the start) measured in half bits.
    BOOL FinishCell(LONGLONG* pos, int level);

    MilerTiming m_timing;
    LONGLONG m_end = 0;
    CLineChanges m_changes;  // the data line's, read in batches
    int m_idleLevel = 0;
    int m_startBit = kMilerStart0;
    int m_parity = kMilerOdd;
    bool m_filter = true;
    unsigned m_wordLength = 8;
    int m_expectedFirst = 0;
    bool m_frameStarted = false;
    bool m_frameEnded = false;
    Span m_cell;
    CBitVector m_collector{32};
    unsigned m_ones = 0;
    Span m_start, m_data, m_parityItem;
    bool m_hasStart = false, m_hasData = false, m_hasParity = false;
};
