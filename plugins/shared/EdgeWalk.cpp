#include "EdgeWalk.h"

#include "framework/CaptureAccess.h"

CEdgeWalk::CEdgeWalk(const CBusReader& clock, const DecodeContext& context)
    : m_clock(&clock),
      m_source(context.source != nullptr ? context.source : StoredSampleSource())
{}

const ChannelMask& CEdgeWalk::SampleAt(LONGLONG position)
{
    if (position != m_position) {
        m_sample = m_source != nullptr ? m_source->GetSample(position) : ChannelMask{};
        m_position = position;
    }
    return m_sample;
}

BOOL CEdgeWalk::Next(LONGLONG* position)
{
    // CBusReader::NextSample's step, the sample found kept in place.
    const LONGLONG before = *position;
    if (m_source != nullptr) m_sample = m_source->NextChange(position, m_clock->Mask());
    if (m_source == nullptr || *position == before) {
        m_position = -1;  // the sample was not kept
        *position = GetCaptureEnd();
        return FALSE;
    }
    m_position = *position;
    return TRUE;
}

BOOL CEdgeWalk::NextHighEdge(LONGLONG* position)
{
    if (!Next(position)) return FALSE;
    return ValueAt(*m_clock, *position) != 0 ? TRUE : Next(position);
}

BOOL CEdgeWalk::NextLowEdge(LONGLONG* position)
{
    if (!Next(position)) return FALSE;
    return ValueAt(*m_clock, *position) == 0 ? TRUE : Next(position);
}
