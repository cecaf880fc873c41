#include "framework/DrawItems.h"

BOOL CDrawItem::DrawFieldValue(const DrawContext& view, LONGLONG start, LONGLONG end, const COLORREF* colour,
                               const CString& name, int value, int bits)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    return DrawLabelledItem(view, start, end, *colour, name + ":" + FormatItemValueAs(value, bits, view.format),
                            m_minWidth);
}

BOOL CFieldItem::DrawName(const DrawContext& view, LONGLONG start, LONGLONG end)
{
    if (!IsItemVisible(view, start, end)) return FALSE;
    return DrawLabelledItem(view, start, end, *m_colour, m_name, m_minWidth);
}
