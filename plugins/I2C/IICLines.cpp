#include "IICLines.h"

void CLineStretch::Begin(LONGLONG pos)
{
    m_from = m_to = pos;
    m_high = (m_changes.LevelsAt(pos) & m_line) != 0;
    if (!m_changes.NextOf(m_line, &m_to)) m_to = m_end;
}
