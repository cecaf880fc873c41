#pragma once
// PaneGeometry: where the display's parts lie in its client area. The time ruler runs across
// the top; below it the row-name tree takes the left, then the splitter, then the waveform area,
// side by side with no gap.
#include "platform/core/Types.h"
#include "wavepane/WavePaneExport.h"

class WAVEPANE_API PaneGeometry {
public:
    static constexpr int kDefaultTreeWidth = 120;
    static constexpr int kDefaultSplitterWidth = 6;
    // A stored section's widths are taken within these: wider than any screen is of no use, and
    // a width far outside them costs minutes to lay out and draw.
    static constexpr int kMaxTreeWidth = 8192;
    static constexpr int kMaxSplitterWidth = 64;
    static constexpr int kSplitterGrip = 8;  // the splitter cursor shows this far left of it

    int TreeWidth() const { return m_treeWidth; }
    int SplitterWidth() const { return m_splitterWidth; }
    const CRect& ClientRect() const { return m_clientRect; }
    const CRect& TreeRect() const { return m_treeRect; }
    const CRect& SplitterRect() const { return m_splitterRect; }  // below the ruler
    const CRect& WaveRect() const { return m_waveRect; }

    // Widths as a stored section gives them, taken within bounds; false when they had to be.
    bool SetWidths(int treeWidth, int splitterWidth);
    // The splitter released at x: the tree takes the width up to it, and neither child is hidden.
    void DropSplitterAt(int x);
    // Whether x lies on the splitter or just left of it, where it can be taken.
    bool OnSplitter(int x) const;
    // Places the tree, the splitter and the waveform area in a client area of that size.
    void Layout(const CRect& clientRect);

private:
    int m_treeWidth = kDefaultTreeWidth;
    int m_splitterWidth = kDefaultSplitterWidth;
    CRect m_clientRect;
    CRect m_treeRect;
    CRect m_splitterRect;
    CRect m_waveRect;
};
