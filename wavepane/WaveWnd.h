#pragma once
// CWaveWnd: the waveform area. It owns the horizontal (64-bit pixel) and vertical scroll
// positions, draws the rows against time into an off-screen bitmap, and turns keys and mouse
// into zoom, paging, rectangle selections, mark placing and mark dragging.
#include <vector>

#include "IWavePane.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Controls.h"
#include "wavepane/ScrollModel.h"
#include "wavepane/SelectionModel.h"
#include "wavepane/WavePaneExport.h"

class CWavePaneCtrl;

// The circle and cross that marks the edge a dragged mark would snap to.
class WAVEPANE_API CDrawCross : public CWnd {
public:
    static constexpr int kSize = 24;
    COLORREF m_fill = 0;
    void ShowAt(int x, int y);
    void Hide();

protected:
    void OnPaint() override;
};

class WAVEPANE_API CWaveWnd : public CWnd {
public:
    static constexpr UINT_PTR kDragTimer = 200;
    static constexpr UINT kDragTimerMs = 200;
    static constexpr int kMinSelection = 5;  // a drag must exceed this both ways to select
    static constexpr int kTipColumns = 300;
    static constexpr int kTipRows = 40;
    static constexpr int kTipWidth = 5;
    static constexpr int kTipHeight = 20;
    static constexpr int kMaxTipWidth = 500;
    static constexpr int kEdgeZone = 10;  // a dragged mark this near an edge scrolls the view
    static constexpr UINT kSelectionTipMs = 100'000;

    CWaveWnd();
    ~CWaveWnd() override;
    void SetOwnerCtrl(CWavePaneCtrl* ctrl) { m_ctrl = ctrl; }

    // Scrolling
    void RecalcHorzRange();
    void RecalcVertRange();
    LONGLONG HorzPos() const { return m_horz.Pos(); }
    int VertPos() const { return m_vert.Pos(); }
    void SetHorzPos(LONGLONG position, BOOL redraw = TRUE);
    void SetVertPos(int position);
    const CHorzScroll& Horz() const { return m_horz; }
    const CVertScroll& Vert() const { return m_vert; }
    // The row height sum + 20 or the tree's height (see CVertScroll::ContentHeight).
    int ContentHeight() const;
    // Makes the row at index fully visible vertically.
    void ScrollRowIntoView(int index);

    // Selection
    const WaveSelection& Selection() const { return m_selection; }
    const std::vector<int>& SelectedRows() const { return m_selectedRows; }
    CString SelectionText() const;
    CBitmap& Picture() { return m_picture; }
    CSize PictureSize() const { return m_pictureSize; }
    BOOL SavePicture(LPCTSTR path);

    // Marks
    int DraggedMark() const { return m_draggedMark; }
    void StartMarkDrag(int index);
    LONGLONG SnapPos() const { return m_snapPosition; }
    // The value tooltip's text at a client point; empty where none is given.
    CString ValueTipAt(CPoint point);
    // Answers the tooltip's text request for a client point.
    void FillValueTip(NMTTDISPINFO& info, CPoint point);
    CToolTipCtrl& ValueTip() { return m_valueTip; }
    // The value tip's area under a client point: the tip asks for a new text whenever the pointer
    // enters another area of a grid kTipWidth by kTipHeight pixels over the first kTipColumns by
    // kTipRows of them (each area's last pixel row is left out). Id 0: no area there.
    struct TipArea {
        UINT_PTR id = 0;
        CRect rect;
    };
    static TipArea TipAreaAt(CPoint point);
    CTipWindow& SelectionTip() { return m_selectionTip; }

    // The rows and marks drawn into dc, in content coordinates (0 at the first visible sample's column).
    void PaintContent(CDC& dc, int width, int height);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void MapCommands();
    void ShowBar(int bar, int maximum, int page, int position);
    int ClientWidth() const;
    int ClientHeight() const;
    bool HandleKey(UINT key);
    void FirstSize();
    void RelayToValueTip(MSG& msg);
    void FollowTipArea(const MSG& msg);
    void FinishSelection(CPoint point);
    void DrawRubberBand(const CRect& rect);
    void MakePicture(const CRect& rect);
    void DragMarkTo(CPoint point);
    void UpdateSnap(CPoint point, LONGLONG s);
    void EndMarkDrag();
    void OpenContextMenu(CPoint point);
    void ZoomToSelection();
    void SendToHost(UINT message);
    void AfterHorzChange();
    CRect NormalisedSelection() const;
    HCURSOR DragCursor() const;

    CWavePaneCtrl* m_ctrl = nullptr;
    bool m_selecting = false;
    bool m_firstSize = true;
    CPoint m_anchor;
    CPoint m_current;
    CToolTipCtrl m_valueTip;
    UINT_PTR m_tipArea = 0;  // the one area the value tip holds: the one the pointer is in
    CTipWindow m_selectionTip;
    CString m_tipText;  // the value tip's text, alive while the tooltip shows it
    std::vector<int> m_selectedRows;
    WaveSelection m_selection;
    CBitmap m_picture;
    CSize m_pictureSize;
    CRect m_selectionRect;
    bool m_bandShown = false;
    int m_draggedMark = -1;
    MarkDrag m_dragDirection = MarkDrag::None;
    LONGLONG m_snapPosition = -1;
    int m_snapRow = -1;
    CDrawCross m_cross;
    CHorzScroll m_horz;
    CVertScroll m_vert;
};
