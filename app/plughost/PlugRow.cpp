/*
 * Turns a sample range into pixels and lets the plug-in paint it.
 */
#include "plughost/PlugRow.h"

int CPlugRow::Draw(CDC* dc, int top, LONGLONG first, LONGLONG last)
{
    const int width = static_cast<int>(m_pane->SamplesToPixels(last - first));
    return m_plug->Draw(dc, width, m_height, top, m_tag, first, last);
}
