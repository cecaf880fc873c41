#pragma once
// The waveform area's scroll positions. Horizontally the position is a 64-bit pixel count over the
// whole capture and the 32-bit scroll bar only mirrors a scaled copy of it; vertically it is a row
// pixel over the stacked rows.
#include "platform/core/Types.h"
#include "wavepane/WavePaneExport.h"

class WAVEPANE_API CHorzScroll {
public:
    static constexpr LONGLONG kExtraWidth = 100;  // room after the last sample
    static constexpr int kLine = 100;             // pixels per line request and per arrow key
    static constexpr LONGLONG kBarLimit = 2147483647;

    // total = pixels of the whole capture + 100; the page is the width rounded down to 100s.
    void SetRange(LONGLONG capturePixels, int clientWidth);
    // Clamps to at most total - page, then to at least 0; returns the previous position.
    LONGLONG SetPos(LONGLONG position);
    // A scroll-bar request (SB_* code, thumb position for SB_THUMBTRACK / SB_THUMBPOSITION).
    void Request(UINT code, int thumb);

    LONGLONG Pos() const { return m_pos; }
    LONGLONG Total() const { return m_total; }
    int Page() const { return m_page; }
    int BarMax() const { return static_cast<int>(m_total < kBarLimit ? m_total : kBarLimit); }
    // The bar's mirror of the position: position / total x bar maximum.
    int BarPos() const;

private:
    LONGLONG m_total = kExtraWidth;
    int m_page = 0;
    LONGLONG m_pos = 0;
};

class WAVEPANE_API CVertScroll {
public:
    static constexpr int kLine = 25;         // pixels per line request and per arrow key
    static constexpr int kBottomSpace = 20;  // room below the last row

    // Content height = sum of the row heights + 20, or the tree area's height when that sum is
    // smaller than the control's client height.
    static int ContentHeight(int rowsHeight, int treeHeight, int clientHeight);
    void SetRange(int contentHeight, int page);
    // Clamped to [0, content height - 1 - page] (and never below 0); returns the previous position.
    int SetPos(int position);
    void Request(UINT code, int thumb);

    int Pos() const { return m_pos; }
    int Max() const { return m_max; }
    int Page() const { return m_page; }

private:
    int m_max = 0;
    int m_page = 0;
    int m_pos = 0;
};
