#include "framework/DrawItems.h"

BOOL CDrawItem::DrawFieldValue(LONGLONG start, LONGLONG end, const COLORREF* colour, const CString& name, int value,
                               int bits)
{
    if (!IsItemVisible(start, end)) return FALSE;
    return DrawLabelledItem(start, end, *colour, name + ":" + FormatItemValue(value, bits), m_minWidth);
}

BOOL CFieldItem::DrawName(LONGLONG start, LONGLONG end)
{
    if (!IsItemVisible(start, end)) return FALSE;
    return DrawLabelledItem(start, end, *m_colour, m_name, m_minWidth);
}
