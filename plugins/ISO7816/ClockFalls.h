#pragma once
// Counts a clock line's falling edges over a stretch without a call into the capture per edge: the
// line's changes are fetched many at a time (ISampleSource::NextChanges) and kept while later
// stretches, which start where the one before ended, may still ask for them.
#include <vector>

#include "framework/BusReader.h"

class CClockFalls {
public:
    // The line (loaded, and outliving the counter) over the samples of `context`.
    void Start(const CBusReader& line, const DecodeContext& context);
    // The falls after position `from` up to and including the first fall at or after `to`; all
    // falls after `from` when none comes at or after `to`. As a walk with CBusReader::NextValue
    // from `from` counts them.
    LONGLONG CountUpToFallAfter(LONGLONG from, LONGLONG to);

private:
    // Changes after m_base in position order, with the level after each; false at the capture end.
    bool Fetch();
    void Restart(LONGLONG from);

    static constexpr int kBatch = 512;
    const CBusReader* m_line = nullptr;
    ISampleSource* m_source = nullptr;
    LONGLONG m_base = -1;        // every change after it up to m_positions.back() is kept
    bool m_levelAtBase = false;  // the line's level at m_base
    std::vector<LONGLONG> m_positions;
    std::vector<bool> m_levels;
    size_t m_first = 0;  // kept entries before it are dropped at the next fetch
    std::vector<LONGLONG> m_batchPositions;
    std::vector<ChannelMask> m_batchSamples;
};
