/*
 * Derives the rectangles of tree, splitter and waveform area from two widths and the client area.
 * SetWidths only stores the widths, so Layout has to run before the rectangles follow;
 * DropSplitterAt calls it itself.
 */
#include "wavepane/PaneGeometry.h"

#include <algorithm>

#include "wavepane/MarkModel.h"

bool PaneGeometry::SetWidths(int treeWidth, int splitterWidth)
{
    m_treeWidth = std::clamp(treeWidth, 0, kMaxTreeWidth);
    m_splitterWidth = std::clamp(splitterWidth, 0, kMaxSplitterWidth);
    return m_treeWidth == treeWidth && m_splitterWidth == splitterWidth;
}

void PaneGeometry::DropSplitterAt(int x)
{
    // In a client area 800 wide a splitter of 6 leaves the tree at most 794. The inner max keeps
    // the upper bound from falling below 0, which std::clamp does not allow.
    m_treeWidth = std::clamp<int>(x, 0, std::max<int>(m_clientRect.Width() - m_splitterWidth, 0));
    Layout(m_clientRect);
}

bool PaneGeometry::OnSplitter(int x) const
{
    // With the default widths this takes x from 112 to 126, both included.
    return x >= m_treeWidth - kSplitterGrip && x <= m_treeWidth + m_splitterWidth;
}

void PaneGeometry::Layout(const CRect& clientRect)
{
    m_clientRect = clientRect;
    const int waveLeft = m_treeWidth + m_splitterWidth;
    // The max calls give an empty rectangle, not an inverted one, when the client area is smaller
    // than the widths or the ruler.
    m_waveRect = CRect(waveLeft, kRulerHeight, std::max<int>(m_clientRect.right, waveLeft),
                       std::max<int>(m_clientRect.bottom, kRulerHeight));
    m_treeRect = CRect(m_clientRect.left, kRulerHeight, std::max<int>(m_treeWidth, m_clientRect.left),
                       std::max<int>(m_clientRect.bottom, kRulerHeight));
    m_splitterRect =
        CRect(m_treeRect.right, kRulerHeight, std::max<int>(waveLeft, m_treeRect.right), m_treeRect.bottom);
}
