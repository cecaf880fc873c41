#pragma once
// PaneColours: the display's colours and grid. The 3-D colours of the ruler, tree and splitter,
// the waveform area's background and grid lines, which grid lines show, and whether the waveform
// area is drawn inverted. The painting code reads them; the properties dialog and the capture
// document's section set them.
#include "platform/core/Types.h"
#include "wavepane/DisplaySection.h"
#include "wavepane/WavePaneExport.h"
#include "wavepane/WaveRow.h"

class WAVEPANE_API PaneColours {
public:
    static constexpr COLORREF kDefaultGridColour = 0x5A5A5A;

    PaneColours();  // the desktop's 3-D colours, a black background

    COLORREF Face() const { return m_face; }
    COLORREF Shadow() const { return m_shadow; }
    COLORREF Highlight() const { return m_highlight; }
    COLORREF Background() const { return m_background; }
    // The background as drawn: its complement under inverse display.
    COLORREF EffectiveBackground() const { return m_inverse ? InvertColour(m_background) : m_background; }
    COLORREF Grid() const { return m_grid; }
    int GridFlags() const { return m_gridFlags; }  // kGridVertical | kGridHorizontal
    bool IsInverse() const { return m_inverse; }

    void SetGridFlags(int flags) { m_gridFlags = flags; }
    // What the properties dialog sets.
    void SetWindowProperties(COLORREF background, COLORREF grid, int gridFlags, bool inverse);
    // The section's colour fields; its grid flags carry the inverse display. The face colour is
    // stored but not taken back.
    void ToSection(DisplaySection& section) const;
    void FromSection(const DisplaySection& section);

private:
    COLORREF m_face;
    COLORREF m_shadow;
    COLORREF m_highlight;
    COLORREF m_background = 0x000000;
    COLORREF m_grid = kDefaultGridColour;
    int m_gridFlags = 0;
    bool m_inverse = false;
};
