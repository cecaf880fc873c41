#pragma once
// The change-driven walk over a row's visible pixel columns: each step reads one sample and asks
// the source for the next change under the row's channels, so the cost follows the changes on
// screen (at most one segment per column), never the number of samples.
#include "ChannelMask.h"
#include "ISampleSource.h"
#include "wavepane/TimeBase.h"
#include "wavepane/WavePaneExport.h"

struct WAVEPANE_API WaveSegment {
    LONGLONG x0 = 0;    // absolute pixel column where the segment begins
    LONGLONG x1 = 0;    // and where it ends (the next segment's x0)
    ChannelMask value;  // the sample at x0's first sample, under the mask
};

class WAVEPANE_API CSegmentScanner {
public:
    // A step advances at most this many columns, so a long quiet stretch is drawn in pieces.
    static constexpr LONGLONG kMaxStepColumns = 2000;

    // Walks from the column of `first` to the column of `last`.
    CSegmentScanner(ISampleSource& source, const TimeBase& base, const ChannelMask& mask, LONGLONG first,
                    LONGLONG last);
    // The next segment; false when the walk has ended (no progress, or the last column reached).
    bool Next(WaveSegment& segment);
    LONGLONG StartColumn() const { return m_start; }
    LONGLONG EndColumn() const { return m_stop; }

private:
    ISampleSource& m_source;
    TimeBase::Frozen m_base;
    ChannelMask m_mask;
    LONGLONG m_start;
    LONGLONG m_stop;
    LONGLONG m_column;
    LONGLONG m_end;
};
