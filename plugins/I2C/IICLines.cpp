#include "IICLines.h"

void CLineStretch::Begin(LONGLONG pos)
{
    m_from = m_to = pos;
    if (!m_changes.NextOf(m_line, &m_to, &m_high)) m_to = m_end;
}
