/*
 * Holds the display's colours and grid settings and copies them to and from a stored section. The
 * inverse display is a separate member here but one bit of the section's grid flags.
 */
#include "wavepane/PaneColours.h"

#include "platform/ui/UiApp.h"

PaneColours::PaneColours()
    : m_face(GetSysColor(COLOR_BTNFACE)),
      m_shadow(GetSysColor(COLOR_3DDKSHADOW)),
      m_highlight(GetSysColor(COLOR_BTNHIGHLIGHT))
{}

void PaneColours::SetWindowProperties(COLORREF background, COLORREF grid, int gridFlags, bool inverse)
{
    m_background = background;
    m_grid = grid;
    // Drops the inverse bit, so that m_inverse alone holds that state and ToSection adds the bit
    // from it.
    m_gridFlags = gridFlags & (kGridVertical | kGridHorizontal);
    m_inverse = inverse;
}

void PaneColours::ToSection(DisplaySection& section) const
{
    section.background = m_background;
    section.face = m_face;
    section.grid = m_grid;
    section.highlight = m_highlight;
    section.shadow = m_shadow;
    section.gridFlags = m_gridFlags | (m_inverse ? kGridInverse : 0);
}

void PaneColours::FromSection(const DisplaySection& section)
{
    m_highlight = section.highlight;
    m_shadow = section.shadow;
    // The inverse bit is read from the section here because SetWindowProperties masks it off.
    SetWindowProperties(section.background, section.grid, section.gridFlags, (section.gridFlags & kGridInverse) != 0);
}
