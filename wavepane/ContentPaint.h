#pragma once
// Painting a window's content straight on its paint DC. A window's pixels are already kept off
// screen by the platform and shown once its paint is done, so drawing first on a bitmap of our own
// and copying it would only cost that bitmap's memory, whose first touch costs more than drawing.
#include "platform/ui/CDC.h"

// Sets `dc` up so that content drawn in its own coordinates, `size` pixels from its origin, shows
// in `client` from `scroll` on, and nothing lands outside `client`. What of the client lies past
// the content's edge is black, as a copy from beyond a bitmap's edge would be.
inline void BeginContentPaint(CDC& dc, const CRect& client, CPoint scroll, CSize size)
{
    dc.IntersectClipRect(&client);
    const CPoint origin(client.left - scroll.x, client.top - scroll.y);
    CRect shown;
    shown.IntersectRect(CRect(origin.x, origin.y, origin.x + size.cx, origin.y + size.cy), client);
    if (!(shown == client)) dc.FillSolidRect(&client, 0x000000);
    dc.SetViewportOrg(origin.x, origin.y);
}
