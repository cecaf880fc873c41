/*
 * Each drawing call becomes one DrawRecord at the end of `records`, in call order; the points are
 * copied, so a caller's local array may go away afterwards.
 */
#include "framework/DrawSurface.h"

void CDrawRecorder::Polyline(const POINT* points, int count, COLORREF colour, const DrawnItemInfo& item)
{
    records.push_back({DrawRecord::kOutline, colour, {points, points + count}, {}, {}, item});
}

void CDrawRecorder::Polygon(const POINT* points, int count, COLORREF colour, const DrawnItemInfo& item)
{
    records.push_back({DrawRecord::kFill, colour, {points, points + count}, {}, {}, item});
}

int CDrawRecorder::TextWidth(const CString& text)
{
    int characters = 0;
    // Continuation bytes are skipped: a three-byte character counts once and measures 6 pixels,
    // not 18.
    for (int i = 0; i < text.GetLength(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;  // UTF-8 lead bytes
    return characters * kCharWidth;
}

void CDrawRecorder::Text(const CString& text, const RECT& rect, COLORREF colour, const DrawnItemInfo& item)
{
    records.push_back({DrawRecord::kText, colour, {}, rect, text, item});
}
