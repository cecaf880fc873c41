#pragma once
// The Manchester decoder. A line phase finds stretches of activity (segments) and cuts each into
// bit cells three times: assuming its first bit is 0, assuming it is 1, and once more with the
// assumption that decoded the longer error-free run. A frame phase then walks one of the three bit
// timelines and assembles frames: ignored bits, a start bit, the word, a parity bit or gap bits.
// The capture is read change by change through the bus reader.
#include "ManchesterSettings.h"
#include "framework/BitVector.h"
#include "framework/BusReader.h"
#include "framework/LineChanges.h"
#include "framework/ResultTimeline.h"

// Item types of the decoded timeline (1-3, 6) and of the bit timelines (5, 6).
inline constexpr int kManchesterStartItem = 1;
inline constexpr int kManchesterWordItem = 2;
inline constexpr int kManchesterParityItem = 3;
inline constexpr int kManchesterBitItem = 5;
inline constexpr int kManchesterSyncItem = 6;

inline constexpr int kManchesterBest = 2;  // the bit timeline of the better first-bit assumption

// Half-cell bounds in samples.
struct ManchesterTiming {
    LONGLONG tMin = 0;
    LONGLONG tMax = 0;
    LONGLONG glitch = 0;  // pulses shorter than this are merged into their neighbours
};
// The bounds for the settings at a sample rate (the capture's; the record's without one).
ManchesterTiming ManchesterTimingFor(const CManchesterSettings& settings, double sampleRate);
// The rate the decoder measures with: the capture's, or the one recorded with the settings.
double ManchesterRate(const CManchesterSettings& settings, const DecodeContext& context);
// The bit period in seconds from its text and unit.
double ManchesterBitPeriod(const CManchesterSettings& settings);

class CManchesterDecoder {
public:
    CBusReader data;
    ResultTimeline decoded;
    ResultTimeline bits[3];  // first bit 0, first bit 1, the better of the two per segment
    int selector = 0;        // which bit timeline the frames were read from

    void ApplySettings(const CManchesterSettings& settings) { data.busIndex = settings.bus; }
    BOOL LoadBuses(const DecodeContext& context) { return CheckBusWidth(data, 1, context); }
    // Both phases over the whole capture; FALSE (nothing decoded) for timing texts that make no sense.
    BOOL Decode(const CManchesterSettings& settings, const DecodeContext& context);

    // The items of its one output row.
    const ResultTimeline& OutputTimeline(int) const { return decoded; }
    const ResultTimeline& SelectedBits() const { return bits[selector]; }
    // The items bit timeline k had after the decode: the selected one keeps its items, the others
    // only count them.
    size_t BitItemCount(int k) const { return m_bitItems[k]; }

private:
    struct Cell {
        LONGLONG start = 0;
        LONGLONG end = 0;
        bool hasEnd = false;
        int value = 0;
    };
    struct Span {
        LONGLONG start = 0;
        LONGLONG end = 0;
        int value = 0;
    };
    using Items = ResultTimeline;

    void Prepare(const CManchesterSettings& settings, const DecodeContext& context);
    // Line phase.
    BOOL ScanSegment(LONGLONG* pos);
    BOOL FindSegment(LONGLONG* pos);
    LONGLONG SearchPulseEnd(LONGLONG from) const;
    LONGLONG ActivityPulseEnd(LONGLONG from) const;
    int DecodeSegment(int firstBit, int timeline, bool count);
    BOOL AppendBitCell(LONGLONG* pos, int firstBit, ResultTimeline& target);
    BOOL ReadBitCell(LONGLONG* pos);
    BOOL ReadAfterFirstHalf(LONGLONG* pos, LONGLONG s, LONGLONG m);
    // The line's next change after `from` (the capture end when none follows), from the kept changes.
    LONGLONG NextEdge(LONGLONG from) const;
    // Frame phase over the selected bit timeline (its items inverted in place for IEEE).
    void ReadFrames(ResultTimeline& t);
    BOOL FindFrameStart(size_t* i, ResultTimeline& t);
    BOOL IgnoreStartBits(size_t* i, ResultTimeline& t);
    BOOL SkipIgnoredBits(size_t* i, ResultTimeline& t);
    BOOL SeekStartBit(size_t* i, ResultTimeline& t, int wanted, bool fillerFails);
    void TakeFirstDataBit(size_t i, ResultTimeline& t);
    BOOL ReadDataBits(size_t* i, ResultTimeline& t);
    BOOL ReadParity(size_t* i, ResultTimeline& t);
    void EmitFrame();
    int Take(ResultTimeline& t, size_t i);  // the item's value, inverted in place for IEEE

    // Settings of this decode.
    ManchesterTiming m_timing;
    int m_idleLevel = 0;
    int m_startMode = kManchesterStart1;  // after the IEEE swap
    int m_parity = kManchesterOdd;
    bool m_differential = false;
    bool m_invert = false;  // IEEE without differential: the frame phase reads inverted cells
    bool m_syncHeader = false;
    int m_ignoreCount = 0;
    int m_gapCount = 0;
    unsigned m_wordLength = 8;
    LONGLONG m_end = 0;
    size_t m_bitItems[3] = {};                        // items of each bit timeline, kept or passed on
    mutable LONGLONG m_edgeFrom = -1, m_edgeAt = -1;  // the last NextEdge asked: the walks ask again
    mutable CLineChanges m_edges;                     // the line's changes from the segment being read
    // Line phase.
    LONGLONG m_activityEnd = 0;
    LONGLONG m_segmentStart = 0;
    bool m_lastSegment = false;
    Cell m_cell;
    int m_phase = 0;
    bool m_chained = false;
    bool m_failedWhileChained = false;
    bool m_cellEndSeen = false;  // a cell with an end was produced in this pass
    int m_syncLevel = 0;
    // Frame phase.
    CBitVector m_collector{32};
    bool m_hasSync = false;
    Span m_sync, m_start, m_data, m_parityItem;
    int m_startBitsFound = 0;
    bool m_syncEmitted = false;
    LONGLONG m_lastSyncStart = 0;
};
