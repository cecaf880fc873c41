/*
 * Turns scroll-bar requests into clamped positions for both axes. SetRange sets the limits and
 * clamps the current position again, and Request passes each move through SetPos, so no caller has
 * to check bounds. The horizontal bar needs scaling both ways because its position can exceed 32
 * bits.
 */
#include "wavepane/ScrollModel.h"

#include <algorithm>

#include "platform/ui/Messages.h"

void CHorzScroll::SetRange(LONGLONG capturePixels, int clientWidth)
{
    m_total = std::max<LONGLONG>(capturePixels, 0) + kExtraWidth;
    // Dividing before multiplying rounds down: a width of 1050 gives 1000, and one under 100 gives
    // 0.
    m_page = std::max(clientWidth, 0) / kLine * kLine;
    SetPos(m_pos);
}

LONGLONG CHorzScroll::SetPos(LONGLONG position)
{
    const LONGLONG previous = m_pos;
    position = std::min(position, m_total - m_page);
    // The lower bound comes last because total - page is negative when the page exceeds the total;
    // the position is then 0.
    m_pos = std::max<LONGLONG>(position, 0);
    return previous;
}

int CHorzScroll::BarPos() const
{
    if (m_total <= 0) return 0;
    return static_cast<int>(static_cast<double>(m_pos) / static_cast<double>(m_total) * BarMax());
}

void CHorzScroll::Request(UINT code, int thumb)
{
    switch (code) {
    case SB_LINELEFT: SetPos(m_pos - kLine); break;
    case SB_LINERIGHT: SetPos(m_pos + kLine); break;
    case SB_PAGELEFT: SetPos(m_pos - m_page); break;
    case SB_PAGERIGHT: SetPos(m_pos + m_page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Undoes the scaling of BarPos; the test keeps the division from meeting a zero maximum.
        if (BarMax() > 0)
            SetPos(static_cast<LONGLONG>(static_cast<double>(m_total) * thumb / static_cast<double>(BarMax())));
        break;
    case SB_LEFT: SetPos(0); break;
    case SB_RIGHT: SetPos(m_total); break;
    default: break;
    }
}

int CVertScroll::ContentHeight(int rowsHeight, int treeHeight, int clientHeight)
{
    const int content = rowsHeight + kBottomSpace;
    return content < clientHeight ? treeHeight : content;
}

void CVertScroll::SetRange(int contentHeight, int page)
{
    m_max = std::max(contentHeight - 1, 0);
    m_page = std::max(page, 0);
    SetPos(m_pos);
}

int CVertScroll::SetPos(int position)
{
    const int previous = m_pos;
    // For a content height of 500 and a page of 200, m_max is 499 and the last position 299.
    m_pos = std::max(std::min(position, m_max - m_page), 0);
    return previous;
}

void CVertScroll::Request(UINT code, int thumb)
{
    switch (code) {
    case SB_LINEUP: SetPos(m_pos - kLine); break;
    case SB_LINEDOWN: SetPos(m_pos + kLine); break;
    case SB_PAGEUP: SetPos(m_pos - m_page); break;
    case SB_PAGEDOWN: SetPos(m_pos + m_page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetPos(thumb); break;
    case SB_TOP: SetPos(0); break;
    case SB_BOTTOM: SetPos(m_max); break;
    default: break;
    }
}
