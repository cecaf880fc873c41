#include "wavepane/SegmentScanner.h"

#include <algorithm>

CSegmentScanner::CSegmentScanner(ISampleSource& source, const TimeBase& base, const ChannelMask& mask, LONGLONG first,
                                 LONGLONG last)
    : m_source(source),
      m_base(base.Freeze()),
      m_mask(mask),
      m_start(m_base.SamplesToPixels(first)),
      m_stop(m_base.SamplesToPixels(last)),
      m_column(m_start),
      m_end(source.GetEnd())
{}

bool CSegmentScanner::Next(WaveSegment& segment)
{
    if (m_column >= m_stop) return false;
    const LONGLONG sample = m_base.PixelsToSamples(m_column);
    const ChannelMask value = m_source.GetSample(sample) & m_mask;
    LONGLONG change = sample;
    m_source.NextChange(&change, m_mask);
    if (change == sample) change = m_end;  // no change: the stretch runs to the end

    // The first column whose sample reaches the change (or the end), at most 2000 columns on.
    const LONGLONG target = std::min(change, m_end);
    const LONGLONG reached = m_base.FirstPixelReaching(m_column, target);
    const LONGLONG next = std::min(reached, m_column + kMaxStepColumns);
    if (next == m_column) return false;
    segment.x0 = m_column;
    segment.x1 = next;
    segment.value = value;
    m_column = next;
    return true;
}
