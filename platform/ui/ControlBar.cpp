/*
 * Keeps a bar registered with its frame from AttachToFrame until its window or the object goes,
 * whichever comes first.
 */
#include "platform/ui/ControlBar.h"

#include "platform/ui/Frame.h"

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    if (m_frame && ::IsWindow(m_frame->m_hWnd)) m_frame->RemoveControlBar(this);
}

void CControlBar::AttachToFrame(CFrameWnd* frame)
{
    m_frame = frame;
    if (frame) frame->AddControlBar(this);
}

void CControlBar::OnDestroy()
{
    if (m_frame && ::IsWindow(m_frame->m_hWnd)) m_frame->RemoveControlBar(this);
    // Cleared so that the destructor does not remove the bar again.
    m_frame = nullptr;
    CWnd::OnDestroy();
}
