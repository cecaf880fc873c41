#pragma once
// The changes of one line, fetched from the capture many at a time (ISampleSource::NextChanges)
// and kept, for decoders that ask about the same stretch more than once or step change by change:
// a kept change costs a look into an array instead of a call into the capture.
//
// Kept changes are every change of the line after a base position, in order. A question from
// before the base starts afresh at its position; questions past the last kept change fetch on.
#include <vector>

#include "framework/BusReader.h"

class CLineChanges {
public:
    // The line (loaded, and outliving this) over the samples of `context`; nothing kept. With a
    // second bus `alongside`, its value at each change of the line is kept too.
    void Start(const CBusReader& line, const DecodeContext& context, const CBusReader* alongside = nullptr);

    // The index of the first change after `from` (Kept() when it is still to be fetched).
    size_t FirstAfter(LONGLONG from);
    // Change k is kept, fetched with those before it when needed; false when the line does not
    // change again before the capture end.
    bool Has(size_t k) { return m_head + k < m_positions.size() || FetchTo(k); }
    LONGLONG Position(size_t k) const { return m_positions[m_head + k]; }
    bool LevelAfter(size_t k) const { return m_levels[m_head + k] != 0; }
    // The value of the bus alongside at change k (0 without one).
    int AlongsideAt(size_t k) const { return m_alongsideValues.empty() ? 0 : m_alongsideValues[m_head + k]; }
    // The level before change k (k may be Kept(): the level after the last kept change).
    bool LevelBefore(size_t k);
    size_t Kept() const { return m_positions.size() - m_head; }
    // CBusReader's steps on the kept changes: the next change after *position with the line's
    // level after it (false, and the position at the capture end, when none follows); the line's
    // level at a position; SeekLow / SeekHigh (stays where the line is at the level, else moves
    // to the next change).
    bool Next(LONGLONG* position, bool* level = nullptr);
    bool IsHighAt(LONGLONG position) { return LevelBefore(FirstAfter(position)); }
    bool Seek(LONGLONG* position, bool high) { return IsHighAt(*position) == high || Next(position); }
    // Drops the changes before index k; k becomes index 0. Questions from before the position of
    // change k - 1 start afresh from then on.
    void DropBefore(size_t k);

private:
    void Restart(LONGLONG from);
    bool FetchTo(size_t k);

    static constexpr int kBatch = 512;
    static constexpr int kHintSteps = 4;
    const CBusReader* m_line = nullptr;
    const CBusReader* m_alongside = nullptr;
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;      // the capture end
    LONGLONG m_base = -1;    // every change after it up to the last kept one is kept; -1: none yet
    int m_levelAtBase = -1;  // -1: not read yet
    size_t m_hint = 0;       // where the last answer was: questions usually move on from it
    // The kept changes are those from m_head on; dropped ones before it go at the next fetch.
    size_t m_head = 0;
    std::vector<LONGLONG> m_positions;
    std::vector<unsigned char> m_levels;
    std::vector<int> m_alongsideValues;
    std::vector<LONGLONG> m_batchPositions;
    std::vector<ChannelMask> m_batchSamples;
};

// The falls of the line after position `from` up to and including the first fall at or after
// `to`; all falls after `from` when none comes at or after `to`: as a walk with
// CBusReader::NextValue from `from` counts them. Changes before `to` are dropped as the count
// passes them, so a long stretch keeps a few batches; the next question is expected at or after
// `from`.
LONGLONG CountFallsUpTo(CLineChanges& line, LONGLONG from, LONGLONG to);
