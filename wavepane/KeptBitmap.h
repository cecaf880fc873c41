#pragma once
// An off-screen bitmap a window paints on before copying it to the screen, kept from one paint to
// the next: a bitmap made for every paint lands each paint on fresh memory, whose first touch costs
// more than the drawing. It is made again only when the size asked for changes (its format is
// always the screen's). Each paint fills all it copies, so nothing of an earlier paint shows.
#include <algorithm>

#include "platform/ui/CDC.h"

class CKeptBitmap {
public:
    // The bitmap at the size asked for, at least 1 x 1 pixels.
    CBitmap& Sized(CDC& screen, int width, int height)
    {
        const CSize size(std::max(width, 1), std::max(height, 1));
        if (!m_bitmap.IsCreated() || m_bitmap.GetSize() != size) {
            m_bitmap.DeleteObject();
            m_bitmap.CreateCompatibleBitmap(&screen, size.cx, size.cy);
            ++m_timesMade;
        }
        return m_bitmap;
    }
    int TimesMade() const { return m_timesMade; }

private:
    CBitmap m_bitmap;
    int m_timesMade = 0;
};
