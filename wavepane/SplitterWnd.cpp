#include "wavepane/SplitterWnd.h"

#include "platform/ui/CDC.h"
#include "wavepane/WavePaneCtrl.h"

void CSplitterWnd::OnPaint()
{
    CPaintDC paint(this);
    // The pane draws in its own coordinates: shifted to where this window lies in it.
    const CRect& place = m_ctrl->Geometry().SplitterRect();
    paint.SetViewportOrg(-place.left, -place.top);
    m_ctrl->PaintSplitter(paint);
}
