/*
 * Runs the waveform pane: it paints rows, grid and marks, scrolls, and turns mouse, key and menu
 * input into selections, mark drags and zoom changes. Rows, marks, zoom and time base belong to
 * m_ctrl, which has to be set before window messages arrive. Mouse points are client coordinates;
 * adding HorzPos() or VertPos() gives the content coordinates that rows and samples are looked up
 * by. A left press starts either a mark drag or a selection, and the release ends it. A finished
 * selection leaves m_selection, m_selectionRect and m_picture behind for the commands of the menu
 * that follows.
 */
#include "wavepane/WaveWnd.h"

#include <algorithm>

#include "ScaledValue.h"
#include "platform/core/Trace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"
#include "wavepane/ContentPaint.h"
#include "wavepane/Dialogs.h"
#include "wavepane/MarkModel.h"
#include "wavepane/ValueText.h"
#include "wavepane/WavePaneCtrl.h"
#include "wavepane/WavePaneIds.h"

using namespace wavepane;

namespace {

// COLORREF keeps blue in the high byte and red in the low one, so 0x00FFFF is yellow and 0xFF0000
// is blue.
constexpr COLORREF kCrossOutline = 0x00FFFF;
constexpr COLORREF kRubberBand = 0xFF0000;
// A screen coordinate, unlike the client coordinates used for the mouse.
constexpr int kSelectionTipY = 100;

}  // namespace

// ---- CDrawCross

void CDrawCross::ShowAt(int x, int y)
{
    // Collapsing the window first makes the next call a change of size, so the cross is painted
    // anew at its new place, with the current m_fill.
    MoveWindow(0, 0, 0, 0);
    MoveWindow(x - kSize / 2, y - kSize / 2, kSize, kSize);
}

// Hiding means zero size; the window keeps its visible style, so ShowAt needs no more than a move.
void CDrawCross::Hide() { MoveWindow(0, 0, 0, 0); }

void CDrawCross::OnPaint()
{
    CPaintDC dc(this);
    CPen outline(PS_SOLID, 1, kCrossOutline);
    CBrush fill(m_fill);
    CPen* oldPen = dc.SelectObject(&outline);
    CBrush* oldBrush = dc.SelectObject(&fill);
    // These bounds centre the circle on 12 while the lines cross at kSize / 2, so a change of
    // kSize has to change them too.
    dc.Ellipse(7, 7, 17, 17);
    dc.MoveTo(0, kSize / 2);
    dc.LineTo(kSize, kSize / 2);
    dc.MoveTo(kSize / 2, 0);
    dc.LineTo(kSize / 2, kSize);
    // Pen and brush are deselected before their objects go out of scope, as GDI does not free a
    // selected object.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// ---- CWaveWnd

CWaveWnd::CWaveWnd() { MapCommands(); }

CWaveWnd::~CWaveWnd() = default;

// The handlers capture this and read m_ctrl when a command runs, so mapping them in the
// constructor does not need m_ctrl yet.
void CWaveWnd::MapCommands()
{
    MapCommand(kCmdZoomIn, [this] { m_ctrl->SetZoom(m_ctrl->GetZoom() + 1); });
    MapCommand(kCmdZoomOut, [this] { m_ctrl->SetZoom(m_ctrl->GetZoom() - 1); });
    MapCommand(kCmdZoomFit, [this] { m_ctrl->SetZoom(m_ctrl->GetFitZoom()); });
    MapCommand(kCmdAddMark, [this] { m_ctrl->ShowAddMarkDlg(); });
    MapCommand(kCmdGotoTrigger, [this] { m_ctrl->GotoMark(kTriggerMarkIndex); });
    MapCommand(kCmdGotoStart, [this] { m_ctrl->GotoStart(); });
    MapCommand(kCmdGotoEnd, [this] { m_ctrl->GotoEnd(); });
    MapCommand(kCmdWaveProperties, [this] {
        CWavePropertyDlg dialog(m_ctrl);
        if (dialog.DoModal() == IDOK) Invalidate(FALSE);
    });
    MapCommand(kCmdZoomSelection, [this] { ZoomToSelection(); });
    MapCommand(kCmdSetQuickTrigger, [this] { SendToHost(WM_SET_QUICK_TRIGGER); });
    MapCommand(kCmdFindNext, [this] { SendToHost(WM_FIND_NEXT); });
    MapCommand(kCmdFindPrev, [this] { SendToHost(WM_FIND_PREV); });
    MapCommand(kCmdSavePicture, [this] {
        CFileDialog dialog(FALSE, "*.bmp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "bitmap files(*.bmp)|*.bmp|All Files(*.*)|*.*||", this);
        dialog.SetTitle(LoadText(kStrSavePictureTitle));
        if (dialog.DoModal() == IDOK) SavePicture(dialog.GetPathName());
    });
    // Copies what MakePicture drew for the last finished selection.
    MapCommand(kCmdCopyPicture, [this] { m_picture.CopyToClipboard(); });
    MapCommand(kCmdNoAction1, [] {});
    MapCommand(kCmdNoAction2, [] {});
    // The offset within the range is the mark's index, matching the ids OpenContextMenu hands out:
    // kCmdPlaceMarkFirst + 3 places mark 3.
    MapCommandRange(kCmdPlaceMarkFirst, kCmdPlaceMarkLast, [this](UINT id) {
        const int index = static_cast<int>(id - kCmdPlaceMarkFirst);
        // m_current still holds the right-click point that OnRButtonUp stored before opening the
        // menu, so the mark lands where the menu was asked for, not where its item was clicked.
        MoveMarkWithGroup(m_ctrl->Marks(), index, m_ctrl->PixelsToSamples(HorzPos() + m_current.x));
        m_ctrl->Invalidate(FALSE);
        Invalidate(FALSE);
        m_ctrl->RefreshSnapshot();
    });
    MapCommandRange(kCmdGotoMarkFirst, kCmdGotoMarkLast,
                    [this](UINT id) { m_ctrl->GotoMark(static_cast<int>(id - kCmdGotoMarkFirst)); });
}

// ---- scrolling

void CWaveWnd::ShowBar(int bar, int maximum, int page, int position)
{
    // The scroll models keep their range without a window; the bar itself needs one.
    if (!m_hWnd) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = maximum;
    info.nPage = static_cast<UINT>(page);
    info.nPos = position;
    SetScrollInfo(bar, &info, TRUE);
}

int CWaveWnd::ClientWidth() const
{
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    return client.Width();
}

int CWaveWnd::ClientHeight() const
{
    CRect client;
    if (m_hWnd) GetClientRect(&client);
    return client.Height();
}

// Takes the whole capture's length in pixels at the present zoom, so it has to run again when the
// zoom, the client size or the source changes. The length is a LONGLONG and the bar takes int,
// which is why the bar gets BarMax() and BarPos() instead of the raw values.
void CWaveWnd::RecalcHorzRange()
{
    m_horz.SetRange(m_ctrl->SamplesToPixels(m_ctrl->SourceEnd()), ClientWidth());
    ShowBar(SB_HORZ, m_horz.BarMax(), m_horz.Page(), m_horz.BarPos());
}

void CWaveWnd::RecalcVertRange()
{
    m_vert.SetRange(ContentHeight(), ClientHeight());
    ShowBar(SB_VERT, m_vert.Max(), m_vert.Page(), m_vert.Pos());
}

int CWaveWnd::ContentHeight() const
{
    const CRowList& rows = m_ctrl->Rows();
    // RowTop of the index one past the last row is the height of all rows together.
    return CVertScroll::ContentHeight(rows.RowTop(rows.Count()), m_ctrl->Geometry().TreeRect().Height(),
                                      m_ctrl->Geometry().ClientRect().Height());
}

void CWaveWnd::SetHorzPos(LONGLONG position, BOOL redraw)
{
    m_horz.SetPos(position);
    if (!m_hWnd) return;
    // Reads the position back from the model, so the bar shows what m_horz accepted and not what
    // was asked for.
    SetScrollPos(SB_HORZ, m_horz.BarPos(), TRUE);
    if (redraw) AfterHorzChange();
}

// The ruler is drawn by the control, outside this window, so it has to be invalidated on its own
// to stay in step with the waveforms.
void CWaveWnd::AfterHorzChange()
{
    m_ctrl->InvalidateRuler();
    Invalidate(TRUE);
}

void CWaveWnd::SetVertPos(int position)
{
    m_vert.SetPos(position);
    if (!m_hWnd) return;
    SetScrollPos(SB_VERT, m_vert.Pos(), TRUE);
    Invalidate(FALSE);
    // The tree shows the names of the same rows at the same vertical position; left out here,
    // names and waveforms would drift apart. Its window may not exist yet.
    if (m_ctrl->Tree().m_hWnd) m_ctrl->Tree().Invalidate(FALSE);
}

// Scrolls by the least amount that shows the row. With a client height of 100 at position 0, a row
// from 90 to 120 moves the position to 20. A row below the view is aligned at its bottom edge, one
// above it at its top.
void CWaveWnd::ScrollRowIntoView(int index)
{
    const CRowList& rows = m_ctrl->Rows();
    if (index < 0 || index >= rows.Count()) return;
    CRect client;
    GetClientRect(&client);
    const int top = rows.RowTop(index);
    const int bottom = top + rows.At(index)->GetHeight();
    if (bottom > VertPos() + client.Height())
        SetVertPos(bottom - client.Height());
    else if (top < VertPos())
        SetVertPos(top);
}

// Also called directly by the wheel, the keys and the drag timer with a scroll code and position
// 0, so it must not depend on a real scroll bar message.
void CWaveWnd::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    m_horz.Request(code, static_cast<int>(pos));
    SetScrollPos(SB_HORZ, m_horz.BarPos(), TRUE);
    AfterHorzChange();
}

void CWaveWnd::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    const int before = m_vert.Pos();
    m_vert.Request(code, static_cast<int>(pos));
    // A line or page step at the end of the range changes nothing and costs no repaint. Thumb
    // tracking passes regardless, so the bar is set while the thumb is held.
    if (m_vert.Pos() != before || code == SB_THUMBTRACK) SetVertPos(m_vert.Pos());
}

BOOL CWaveWnd::OnMouseWheel(UINT, short delta, CPoint)
{
    // One line per message, whatever the size of delta; its sign alone picks the direction.
    OnHScroll(delta <= 0 ? SB_LINERIGHT : SB_LINELEFT, 0, nullptr);
    return TRUE;
}

// ---- keys

BOOL CWaveWnd::PreTranslateMessage(MSG* msg)
{
    // Comes before HandleKey, which may consume the message, so the tip still sees it.
    RelayToValueTip(*msg);
    if (msg->message == WM_KEYDOWN && HandleKey(static_cast<UINT>(msg->wParam))) return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

bool CWaveWnd::HandleKey(UINT key)
{
    switch (key) {
    // Shows the zoom cursor at the key press; OnSetCursor would otherwise change it at the next
    // mouse move.
    case VK_CONTROL: ::SetCursor(LoadCursor(Module(), kCursorZoom)); return true;
    case VK_PRIOR: OnHScroll(SB_PAGELEFT, 0, nullptr); return true;
    case VK_NEXT: OnHScroll(SB_PAGERIGHT, 0, nullptr); return true;
    case VK_LEFT: OnHScroll(SB_LINELEFT, 0, nullptr); return true;
    case VK_RIGHT: OnHScroll(SB_LINERIGHT, 0, nullptr); return true;
    case VK_UP: SetVertPos(VertPos() - CVertScroll::kLine); return true;
    case VK_DOWN: SetVertPos(VertPos() + CVertScroll::kLine); return true;
    case VK_HOME: SetHorzPos(0); return true;
    case VK_END:
        // End goes to the last row as well as the last sample, while Home leaves the vertical
        // position alone. Total less page puts the end of the capture at the right edge: 5000 -
        // 800 = 4200.
        SetVertPos(m_vert.Max());
        SetHorzPos(m_horz.Total() - m_horz.Page());
        return true;
    case VK_ADD: m_ctrl->SetZoom(m_ctrl->GetZoom() + 1); return true;
    case VK_SUBTRACT: m_ctrl->SetZoom(m_ctrl->GetZoom() - 1); return true;
    default: return false;
    }
}

// ---- size and painting

void CWaveWnd::FirstSize()
{
    // Child windows and the timer need this window's handle, so they are made at the first size
    // message and not in the constructor.
    m_valueTip.Create(this);
    m_valueTip.SetMaxTipWidth(kMaxTipWidth);
    m_valueTip.Activate(TRUE);
    m_cross.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 1);
    // Runs on after this without being stopped between drags; OnTimer ignores ticks while no mark
    // is dragged.
    SetTimer(kDragTimer, kDragTimerMs);
}

void CWaveWnd::OnSize(UINT, int, int)
{
    if (m_firstSize) {
        // Cleared before the call, so a size message raised inside FirstSize cannot create the
        // children twice.
        m_firstSize = false;
        FirstSize();
    }
    RecalcHorzRange();
    RecalcVertRange();
}

// Paints in its own coordinates: x = 0 is the left edge of the first visible sample and y = 0 the
// top of row 0, whatever the scroll position. OnPaint and MakePicture both rely on this and take
// out the part they need.
void CWaveWnd::PaintContent(CDC& dc, int width, int height)
{
    const TimeBase& base = m_ctrl->Base();
    const LONGLONG scroll = HorzPos();
    const COLORREF background = m_ctrl->Colours().EffectiveBackground();
    dc.FillSolidRect(0, 0, width, height, background);
    CFont* oldFont = dc.SelectObject(m_ctrl->RulerFont());
    CRect client;
    GetClientRect(&client);
    const LONGLONG end = m_ctrl->SourceEnd();
    LONGLONG first = std::max<LONGLONG>(base.PixelsToSamples(scroll), 0);
    const LONGLONG last = std::min(base.PixelsToSamples(scroll + client.Width()), end - 1);
    // Happens when the source is empty (end 0 gives last = -1) or the view lies past the end;
    // first then falls back to 0.
    if (first > last) first = 0;
    const LONGLONG firstColumn = base.SamplesToPixels(first);

    if (m_ctrl->GetGridFlags() & kGridVertical) {
        CPen grid(PS_SOLID, 1, m_ctrl->Colours().Grid());
        CPen* old = dc.SelectObject(&grid);
        for (int x = 0; x < width; ++x) {
            // Counting from the content's column keeps the grid fixed to the waveform while
            // scrolling: with firstColumn = 1003, lines fall at x = 7, 17, 27.
            if ((firstColumn + x) % 10 != 0) continue;
            dc.MoveTo(x, VertPos());
            dc.LineTo(x, height);
        }
        dc.SelectObject(old);
    }

    const WaveMarkArray& marks = m_ctrl->Marks();
    // Painted from the last mark to the first, so where two share a column the one with the lower
    // index ends up on top.
    for (int i = static_cast<int>(marks.size()) - 1; i >= 0; --i) {
        const WaveMark& mark = marks[static_cast<size_t>(i)];
        if (!m_ctrl->IsVisible(mark)) continue;
        // The distance from first is converted, not the absolute position, which gives x in this
        // function's coordinates and keeps the value small enough for int.
        const int x = static_cast<int>(base.SamplesToPixels(mark.position - first));
        CPen pen(i == kTriggerMarkIndex ? PS_SOLID : PS_DOT, 1, mark.colour);
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(x, 0);
        dc.LineTo(x, height);
        dc.SelectObject(old);
    }

    // Row texts are drawn over grid and mark lines, and an opaque background would wipe those out
    // behind them.
    dc.SetBkMode(TRANSPARENT);
    if (end > 0) {
        const CRowList& rows = m_ctrl->Rows();
        const int visibleBottom = VertPos() + client.Height();
        CPen grid(PS_SOLID, 1, m_ctrl->Colours().Grid());
        for (int i = 0, top = 0; i < rows.Count(); ++i) {
            IWaveRow* row = rows.At(i);
            const int rowHeight = row->GetHeight();
            // Tops grow downwards, so no later row can be visible either. Rows above the view are
            // skipped below, yet their heights still count towards top.
            if (top > visibleBottom) break;
            if (top + rowHeight >= VertPos()) {
                row->Draw(&dc, top, first, last);
                if (m_ctrl->GetGridFlags() & kGridHorizontal) {
                    CPen* old = dc.SelectObject(&grid);
                    dc.MoveTo(0, top + rowHeight - 1);
                    dc.LineTo(width, top + rowHeight - 1);
                    dc.SelectObject(old);
                }
            }
            top += rowHeight;
        }
    }
    dc.SelectObject(oldFont);
}

void CWaveWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    const TimeBase& base = m_ctrl->Base();
    // Two samples of extra width cover the right edge once the content is shifted left by a part
    // of a sample. At 8 pixels per sample that adds 16; the cap of 4096 bounds the width at high
    // zoom.
    const int width = client.Width() + static_cast<int>(std::min<LONGLONG>(base.SamplesToPixels(2), 4096));
    const int height = std::max(ContentHeight(), client.Height());
    // The content shows from the sub-sample offset of the scroll position on.
    const LONGLONG first = std::max<LONGLONG>(base.PixelsToSamples(HorzPos()), 0);
    // With 8 pixels per sample and a position of 1003, first is 125, its column 1000 and the
    // offset 3.
    const int offset = static_cast<int>(std::clamp<LONGLONG>(HorzPos() - base.SamplesToPixels(first), 0, width));
    BeginContentPaint(paint, client, CPoint(offset, VertPos()), CSize(width, height));
    PaintContent(paint, width, height);
    m_ctrl->RefreshSnapshot();
}

// ---- mouse: selection

CRect CWaveWnd::NormalisedSelection() const
{
    CRect rect(m_anchor.x, m_anchor.y, m_current.x, m_current.y);
    rect.NormalizeRect();
    return rect;
}

// Under R2_NOTXORPEN a second drawing of the same rectangle restores the pixels, so this both
// shows and erases the band. Callers must erase with exactly the rectangle drawn before, which
// m_bandShown and m_current keep track of.
void CWaveWnd::DrawRubberBand(const CRect& rect)
{
    CClientDC dc(this);
    CPen pen(PS_DOT, 1, kRubberBand);
    CPen* oldPen = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    const int oldRop = dc.SetROP2(R2_NOTXORPEN);
    dc.Rectangle(&rect);
    dc.SetROP2(oldRop);
    dc.SelectObject(oldPen);
}

void CWaveWnd::OnLButtonDown(UINT, CPoint point)
{
    m_selectionTip.HideTipWindow();
    SetFocus();
    const int mark = FindNearMark(m_ctrl->Base(), m_ctrl->Marks(), HorzPos() + point.x);
    // Mark 0 cannot be dragged; a press near it selects a row like any other press.
    if (mark > 0) {
        StartMarkDrag(mark);
        return;
    }
    CRowList& rows = m_ctrl->Rows();
    const int row = rows.RowAtY(point.y + VertPos());
    // One row is selected at a time, and a press below the last row leaves none selected.
    for (IWaveRow* each : rows.Rows())
        each->SetSelected(FALSE);
    if (row >= 0) {
        rows.At(row)->SetSelected(TRUE);
        ScrollRowIntoView(row);
    }
    if (m_ctrl->Tree().m_hWnd) m_ctrl->Tree().Invalidate(FALSE);
    Invalidate(FALSE);
    m_selecting = true;
    m_bandShown = false;
    m_anchor = m_current = point;
    // Keeps moves and the release coming when the pointer leaves the window; without it the
    // selection could be left open.
    SetCapture();
}

void CWaveWnd::StartMarkDrag(int index)
{
    m_draggedMark = index;
    ::SetCursor(LoadCursor(Module(), kCursorMark));
    SetCapture();
}

void CWaveWnd::OnMouseMove(UINT flags, CPoint point)
{
    // The handler gets unpacked values, but the tip wants a MSG, so one is put together again.
    MSG msg;
    msg.hwnd = m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.wParam = flags;
    msg.lParam = MAKELPARAM(point.x, point.y);
    RelayToValueTip(msg);
    if (m_draggedMark > 0) {
        // Positions left of the pane are ignored; OnTimer carries the mark on at the edges.
        if (point.x >= 0) DragMarkTo(point);
        return;
    }
    if (m_selecting && (flags & MK_LBUTTON)) {
        // The old band has to be erased before m_current changes, as its rectangle is worked out
        // from m_current.
        if (m_bandShown) DrawRubberBand(NormalisedSelection());
        m_current = point;
        DrawRubberBand(NormalisedSelection());
        m_bandShown = true;
        return;
    }
    m_ctrl->InvalidateRuler();
    if (FindNearMark(m_ctrl->Base(), m_ctrl->Marks(), HorzPos() + point.x) > 0)
        ::SetCursor(LoadCursor(Module(), kCursorMark));
}

void CWaveWnd::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_draggedMark > 0) {
        EndMarkDrag();
    } else if (m_selecting) {
        if (m_bandShown) DrawRubberBand(NormalisedSelection());
        m_bandShown = false;
        m_current = point;
        // With Ctrl held the release zooms in about the point. Otherwise the drag must exceed
        // kMinSelection both ways, and the source must hold samples, to count as a selection;
        // anything less stays a plain click on the row.
        if (flags & MK_CONTROL)
            m_ctrl->ZoomAbout(m_ctrl->GetZoom() + 1, point.x, point.y);
        else if (std::abs(point.x - m_anchor.x) > kMinSelection && std::abs(point.y - m_anchor.y) > kMinSelection &&
                 m_ctrl->SourceEnd() > 0)
            FinishSelection(point);
    }
    // Reached by each kind of release, so no drag state survives into the next press. The mark
    // index is cleared here because EndMarkDrag still needs it.
    m_cross.Hide();
    m_dragDirection = MarkDrag::None;
    m_draggedMark = -1;
    m_selecting = false;
    ReleaseCapture();
}

void CWaveWnd::FinishSelection(CPoint point)
{
    const CRect rect = NormalisedSelection();
    // Kept in client coordinates for ZoomToSelection.
    m_selectionRect = rect;
    CRowList& rows = m_ctrl->Rows();
    m_selectedRows.clear();
    m_selection = WaveSelection{};
    // Testing each pixel line finds each touched row once, in top to bottom order. With rows 25
    // high and no scrolling, y from 10 to 60 gives rows 0, 1 and 2.
    for (int y = rect.top; y <= rect.bottom; ++y) {
        const int row = rows.RowAtY(y + VertPos());
        if (row < 0 || std::find(m_selectedRows.begin(), m_selectedRows.end(), row) != m_selectedRows.end()) continue;
        m_selectedRows.push_back(row);
        // Rows of other classes are listed in the selection but add no channels.
        if (auto* own = dynamic_cast<CWaveRow*>(rows.At(row))) m_selection.mask |= own->ChannelSet();
    }
    SelectionRange(m_ctrl->Base(), HorzPos(), rect.left, rect.right, m_ctrl->SourceEnd(), m_selection.start,
                   m_selection.end);
    CollectSelectionWords(m_ctrl->Source(), m_selection);
    // A selection without channels or words gets no picture, tip or menu.
    if (m_selection.mask.none() || m_selection.wordCount == 0) return;
    MakePicture(rect);
    CPoint screen(point.x, 0);
    ClientToScreen(&screen);
    m_selectionTip.ShowTipWindow(this, CPoint(screen.x, kSelectionTipY), SelectionText(), kSelectionTipMs);
    CMenu menu;
    if (!menu.LoadMenu(kMenuId, Module())) return;
    CPoint at = point;
    ClientToScreen(&at);
    const UINT chosen =
        menu.GetSubMenu(kSelectionMenu)->TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, this);
    // The tip tells what the menu's choices would use, and goes with the menu: kept on top, it would
    // otherwise stay over the dialog a choice opens and over the other tabs.
    m_selectionTip.HideTipWindow();
    // TPM_RETURNCMD made the menu return the id instead of sending it, and 0 means nothing was
    // chosen. The command therefore runs here, after the tip is gone.
    if (chosen) OnCmdMsg(chosen, CN_COMMAND, nullptr, nullptr);
}

CString CWaveWnd::SelectionText() const
{
    std::vector<::SelectedRow> rows;
    const CRowList& list = m_ctrl->Rows();
    for (int index : m_selectedRows) {
        // Indices were taken when the selection was made; the list may be shorter by now.
        if (index >= list.Count()) continue;
        IWaveRow* row = list.At(index);
        const auto* own = dynamic_cast<CWaveRow*>(row);
        rows.push_back({row->GetKind(), row->GetName(), own ? own->ChannelSet() : ChannelMask{}});
    }
    const TimeBase& base = m_ctrl->Base();
    // Samples divided by the rate: 500 samples at a rate of 1,000,000 give 0.0005.
    const double width = static_cast<double>(m_selection.end - m_selection.start) / static_cast<double>(base.rate);
    // The leading :: is needed, as the plain name would find this member instead of the free
    // function.
    return ::SelectionText(m_selection, rows, FormatScaledValue(width, base.noTimeBase ? 1 : 0));
}

// Builds the picture from three off-screen paintings: the ruler above, the row names on the left
// and the waveforms. Across, it holds exactly the selected columns; down, it holds whole rows,
// even when the selection cuts them.
void CWaveWnd::MakePicture(const CRect& rect)
{
    const CRowList& rows = m_ctrl->Rows();
    if (rows.Count() == 0) return;
    int firstRow = rows.RowAtY(rect.top + VertPos());
    int lastRow = rows.RowAtY(rect.bottom + VertPos());
    // No row at the top edge means starting from the first row, and none at the bottom edge, as
    // below the last row, means ending with the last.
    if (firstRow < 0) firstRow = 0;
    if (lastRow < 0) lastRow = rows.Count() - 1;
    const int y0 = rows.RowTop(firstRow) - VertPos();
    const int y1 = rows.RowTop(lastRow + 1) - VertPos();
    const int nameWidth = m_ctrl->Geometry().TreeWidth() + m_ctrl->Geometry().SplitterWidth();
    // A selection 300 wide beside 120 of names and splitter, over rows 75 high in total, gives 420
    // by 75 + kRulerHeight.
    m_pictureSize = CSize(rect.Width() + nameWidth, y1 - y0 + kRulerHeight);
    CClientDC screen(m_ctrl);
    CDC memory;
    memory.CreateCompatibleDC(&screen);
    // The former picture is freed first, since the same object takes the new bitmap. That bitmap
    // is made compatible with the screen because a fresh memory DC holds a monochrome one.
    m_picture.DeleteObject();
    m_picture.CreateCompatibleBitmap(&screen, m_pictureSize.cx, m_pictureSize.cy);
    CBitmap* old = memory.SelectObject(&m_picture);
    // Ruler above the selected columns, names of the selected rows, and the waveforms.
    CDC ctrlImage;
    ctrlImage.CreateCompatibleDC(&screen);
    CBitmap whole;
    whole.CreateCompatibleBitmap(&screen, m_ctrl->Geometry().ClientRect().Width(),
                                 std::max(m_ctrl->Geometry().ClientRect().Height(), 1));
    CBitmap* oldWhole = ctrlImage.SelectObject(&whole);
    m_ctrl->PaintBand(ctrlImage, CPoint(-1, -1));
    // rect counts from the left of the wave pane, while ctrlImage shows the whole control, so the
    // pane's left edge is added.
    const int waveLeft = m_ctrl->Geometry().WaveRect().left;
    memory.FillSolidRect(0, 0, nameWidth, kRulerHeight, GetSysColor(COLOR_BTNFACE));
    memory.BitBlt(nameWidth, 0, rect.Width(), kRulerHeight, &ctrlImage, waveLeft + rect.left, 0, SRCCOPY);
    ctrlImage.SelectObject(oldWhole);
    CPen shadow(PS_SOLID, 1, m_ctrl->Colours().Shadow());
    CPen highlight(PS_SOLID, 1, m_ctrl->Colours().Highlight());
    CPen* oldPen = memory.SelectObject(&shadow);
    memory.MoveTo(0, kRulerHeight - 1);
    memory.LineTo(nameWidth, kRulerHeight - 1);
    memory.SelectObject(&highlight);
    memory.MoveTo(0, kRulerHeight);
    memory.LineTo(nameWidth, kRulerHeight);
    memory.SelectObject(oldPen);

    const int treeHeight = std::max(ContentHeight(), 1);
    CBitmap treeBitmap;
    treeBitmap.CreateCompatibleBitmap(&screen, std::max(m_ctrl->Geometry().TreeWidth(), 1), treeHeight);
    CDC treeDc;
    treeDc.CreateCompatibleDC(&screen);
    CBitmap* oldTree = treeDc.SelectObject(&treeBitmap);
    m_ctrl->Tree().PaintRows(treeDc, m_ctrl->Geometry().TreeWidth(), treeHeight);
    // The tree is painted unscrolled and y0 is relative to the view; adding VertPos() turns it
    // back into the top of the first selected row. The waveform copy further down does the same.
    memory.BitBlt(0, kRulerHeight, m_ctrl->Geometry().TreeWidth(), y1 - y0, &treeDc, 0, y0 + VertPos(), SRCCOPY);
    treeDc.SelectObject(oldTree);
    memory.FillSolidRect(m_ctrl->Geometry().TreeWidth(), kRulerHeight, m_ctrl->Geometry().SplitterWidth(), y1 - y0,
                         m_ctrl->Colours().Face());

    CRect client;
    GetClientRect(&client);
    const int waveWidth = client.Width() + 8;
    const int waveHeight = std::max(ContentHeight(), client.Height());
    CBitmap waveBitmap;
    waveBitmap.CreateCompatibleBitmap(&screen, waveWidth, waveHeight);
    CDC waveDc;
    waveDc.CreateCompatibleDC(&screen);
    CBitmap* oldWave = waveDc.SelectObject(&waveBitmap);
    PaintContent(waveDc, waveWidth, waveHeight);
    const LONGLONG first = std::max<LONGLONG>(m_ctrl->Base().PixelsToSamples(HorzPos()), 0);
    // The same part of a sample as in OnPaint: the painting begins at a sample's edge, the view
    // perhaps inside that sample.
    const int offset = static_cast<int>(HorzPos() - m_ctrl->Base().SamplesToPixels(first));
    memory.BitBlt(nameWidth, kRulerHeight, rect.Width(), y1 - y0, &waveDc, offset + rect.left, y0 + VertPos(), SRCCOPY);
    waveDc.SelectObject(oldWave);
    // Frees m_picture from the DC, so it can be copied to the clipboard or saved later.
    memory.SelectObject(old);
}

BOOL CWaveWnd::SavePicture(LPCTSTR path)
{
    ::SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const BOOL saved = m_picture.SaveBmp(path);
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (!saved) VYN_TRACE("wavepane", "selection picture not written to %s", path);
    return saved;
}

void CWaveWnd::ZoomToSelection()
{
    const CRect rect = m_selectionRect;
    // Start and width are turned into samples before the zoom changes, because the same pixels
    // stand for other samples afterwards.
    const LONGLONG s0 = m_ctrl->PixelsToSamples(HorzPos() + rect.left);
    const LONGLONG w = m_ctrl->PixelsToSamples(rect.Width());
    const int width = m_ctrl->Geometry().WaveRect().Width();
    // Zooms in until the selection no longer fits, then takes one step back. If it is 300, 600 and
    // 1200 pixels wide at successive steps and the pane 1000, the loop ends at 600. It also ends
    // at the maximum zoom.
    while (m_ctrl->GetZoom() < m_ctrl->GetMaxZoom()) {
        m_ctrl->SetZoom(m_ctrl->GetZoom() + 1);
        if (m_ctrl->SamplesToPixels(w) > width) {
            m_ctrl->SetZoom(m_ctrl->GetZoom() - 1);
            break;
        }
    }
    // Done last, since the pixel position of s0 depends on the final zoom.
    SetHorzPos(m_ctrl->SamplesToPixels(s0));
}

// The host receives the address of m_selection, which the next selection overwrites, so it has to
// copy what it wants to keep. SendMessage returns after the host has handled the message.
void CWaveWnd::SendToHost(UINT message)
{
    if (CWnd* host = m_ctrl->Host()) host->SendMessage(message, reinterpret_cast<WPARAM>(&m_selection), 0);
}

// ---- context menu

void CWaveWnd::OnRButtonUp(UINT flags, CPoint point)
{
    // The counterpart of a left release with Ctrl, which zooms in.
    if (flags & MK_CONTROL) {
        m_ctrl->ZoomAbout(m_ctrl->GetZoom() - 1, point.x, point.y);
        return;
    }
    // Remembered for the place mark commands, which run after the menu has closed.
    m_current = point;
    OpenContextMenu(point);
}

void CWaveWnd::OpenContextMenu(CPoint point)
{
    CMenu menu;
    if (!menu.LoadMenu(kMenuId, Module())) return;
    CMenu* popup = menu.GetSubMenu(kWaveMenu);
    const WaveMarkArray& marks = m_ctrl->Marks();
    const CString place = LoadText(kStrPlace);
    const CString go = LoadText(kStrGoto);
    // Starts at 1, so mark 0 gets no entry of its own.
    for (size_t i = 1; i < marks.size(); ++i) {
        CString text;
        text.Format("%s %s", place.GetString(), marks[i].name.GetString());
        // Inserting by command puts the item just before kCmdAddMark, so successive marks appear
        // above it in their own order. The id carries the index, which the handlers mapped in
        // MapCommands subtract again.
        popup->InsertMenu(kCmdAddMark, MF_BYCOMMAND | MF_STRING, kCmdPlaceMarkFirst + i, text);
        text.Format("%s %s", go.GetString(), marks[i].name.GetString());
        popup->InsertMenu(kCmdGotoTrigger, MF_BYCOMMAND | MF_STRING, kCmdGotoMarkFirst + i, text);
    }
    if (MarkHoldsNoSample(marks, kTriggerMarkIndex)) popup->EnableMenuItem(kCmdGotoTrigger, MF_BYCOMMAND | MF_GRAYED);
    CPoint at = point;
    ClientToScreen(&at);
    const UINT chosen = popup->TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    // Ids past the handled ranges (marks above index 100) do nothing.
    if (chosen) OnCmdMsg(chosen, CN_COMMAND, nullptr, nullptr);
}

// ---- mark dragging

void CWaveWnd::DragMarkTo(CPoint point)
{
    WaveMarkArray& marks = m_ctrl->Marks();
    // The mark list could have shrunk since the drag began.
    if (m_draggedMark <= 0 || m_draggedMark >= static_cast<int>(marks.size())) return;
    const LONGLONG s = m_ctrl->PixelsToSamples(HorzPos() + point.x);
    const LONGLONG at = marks[static_cast<size_t>(m_draggedMark)].position;
    // Compared with the position before the move. When the pointer stays on the same sample the
    // direction is kept, so the cursor does not change back and forth.
    if (s < at) m_dragDirection = MarkDrag::Left;
    if (s > at) m_dragDirection = MarkDrag::Right;
    ::SetCursor(DragCursor());
    MoveMarkWithGroup(marks, m_draggedMark, s);
    // Needs the direction set above, as the snap position is looked up with it.
    UpdateSnap(point, s);
    m_ctrl->InvalidateRuler();
    Invalidate(FALSE);
}

void CWaveWnd::UpdateSnap(CPoint point, LONGLONG s)
{
    CRowList& rows = m_ctrl->Rows();
    const int row = rows.RowAtY(point.y + VertPos());
    // -1 stands for no snap, which is also what rows of other classes and the space below the rows
    // give.
    LONGLONG snap = -1;
    if (row >= 0)
        if (auto* own = dynamic_cast<CWaveRow*>(rows.At(row)))
            snap = SnapPosition(m_ctrl->Source(), own->ChannelSet(), s, m_dragDirection);
    // Leaves the cross alone while nothing changed, which spares it being collapsed and repainted
    // at each mouse move.
    if (snap == m_snapPosition && row == m_snapRow) return;
    m_snapPosition = snap;
    m_snapRow = row;
    if (snap < 0) {
        m_cross.Hide();
        return;
    }
    // Set before ShowAt, which makes the cross paint itself.
    m_cross.m_fill = m_ctrl->Colours().Background();
    const int x = static_cast<int>(m_ctrl->SamplesToPixels(snap) - HorzPos());
    // The middle of the row in client coordinates: top 50, height 24 and a scroll position of 10
    // give 50 + 12 - 10 = 52.
    const int y = rows.RowTop(row) + rows.At(row)->GetHeight() / 2 - VertPos();
    m_cross.ShowAt(x, y);
}

// While dragged, a mark follows the pointer; the snap takes effect here at the release. Without a
// snap position the mark stays where the last move put it.
void CWaveWnd::EndMarkDrag()
{
    WaveMarkArray& marks = m_ctrl->Marks();
    if (m_snapPosition >= 0 && m_draggedMark > 0 && m_draggedMark < static_cast<int>(marks.size())) {
        MoveMarkWithGroup(marks, m_draggedMark, m_snapPosition);
        // Forgotten so that the next drag does not begin with this one's snap.
        m_snapPosition = -1;
        m_snapRow = -1;
        // The snap can lie outside the visible samples, and the view then follows the mark.
        if (!m_ctrl->IsVisible(marks[static_cast<size_t>(m_draggedMark)])) m_ctrl->GotoMark(m_draggedMark);
    }
    m_ctrl->Invalidate(FALSE);
    Invalidate(FALSE);
    m_ctrl->RefreshSnapshot();
}

HCURSOR CWaveWnd::DragCursor() const
{
    return LoadCursor(Module(), m_dragDirection == MarkDrag::Left ? kCursorMarkLeft : kCursorMarkRight);
}

// Scrolls on while a dragged mark rests near an edge of the pane, when a still pointer sends no
// mouse moves.
void CWaveWnd::OnTimer(UINT_PTR id)
{
    if (id != kDragTimer || m_draggedMark <= 0) return;
    WaveMarkArray& marks = m_ctrl->Marks();
    if (m_draggedMark >= static_cast<int>(marks.size())) return;
    const LONGLONG position = marks[static_cast<size_t>(m_draggedMark)].position;
    const LONGLONG d = m_ctrl->SamplesToPixels(position) - HorzPos();
    // One scroll line expressed in samples, so mark and view advance together and the mark keeps
    // its place near the edge.
    const LONGLONG step = m_ctrl->PixelsToSamples(CHorzScroll::kLine);
    if (d <= kEdgeZone - 1) {
        MoveMarkWithGroup(marks, m_draggedMark, std::max<LONGLONG>(position - step, 0));
        OnHScroll(SB_LINELEFT, 0, nullptr);
    } else if (d > m_ctrl->Geometry().WaveRect().Width() - kEdgeZone) {
        MoveMarkWithGroup(marks, m_draggedMark, position + step);
        OnHScroll(SB_LINERIGHT, 0, nullptr);
    }
    m_ctrl->InvalidateRuler();
}

BOOL CWaveWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // A negative key state means the key is down. Ctrl wins over the drag cursor, and returning
    // TRUE keeps the default handling from setting another one.
    if (GetKeyState(VK_CONTROL) < 0) {
        ::SetCursor(LoadCursor(Module(), kCursorZoom));
        return TRUE;
    }
    if (m_dragDirection != MarkDrag::None) {
        ::SetCursor(DragCursor());
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

// ---- value tooltip

CWaveWnd::TipArea CWaveWnd::TipAreaAt(CPoint point)
{
    // Outside the grid the id is 0, which FollowTipArea takes as no area; this is why the ids
    // below start at 1.
    if (point.x < 0 || point.y < 0 || point.x >= kTipColumns * kTipWidth || point.y >= kTipRows * kTipHeight) return {};
    const int column = point.x / kTipWidth, row = point.y / kTipHeight;
    TipArea area;
    // Numbered row by row: row 2, column 3 gives 2 * kTipColumns + 4.
    area.id = static_cast<UINT_PTR>(row * kTipColumns + column + 1);
    area.rect = CRect(kTipWidth * column, kTipHeight * row, kTipWidth * (column + 1), kTipHeight * (row + 1) - 1);
    return area;
}

void CWaveWnd::RelayToValueTip(MSG& msg)
{
    if (!m_valueTip.m_hWnd) return;
    // The tool has to be in place before the event is relayed, so that the tip finds the area this
    // very move entered.
    FollowTipArea(msg);
    m_valueTip.RelayEvent(&msg);
}

// The tip holds only the area the pointer is in, added as the pointer enters it: the same tips as
// a tool for each of the grid's 12,000 areas, without making them all when the display is made.
void CWaveWnd::FollowTipArea(const MSG& msg)
{
    if (msg.message != WM_MOUSEMOVE || msg.hwnd != m_hWnd) return;
    const TipArea area = TipAreaAt(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
    // Moves inside one area change nothing. Entering another removes the old tool first, so at
    // most one is registered.
    if (area.id == m_tipArea) return;
    if (m_tipArea != 0) m_valueTip.DelTool(this, m_tipArea);
    m_tipArea = area.id;
    // LPSTR_TEXTCALLBACK makes the tip ask for its text through TTN_NEEDTEXT, answered in
    // OnNotify, so the text is worked out when it is about to show.
    if (area.id != 0) m_valueTip.AddTool(this, LPSTR_TEXTCALLBACK, &area.rect, area.id);
}

// An empty result means no tip: outside the client area, below the rows, on rows of another class,
// on plug or unnamed rows, without channels, or beyond the captured samples.
CString CWaveWnd::ValueTipAt(CPoint point)
{
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(point)) return {};
    CRowList& rows = m_ctrl->Rows();
    const int index = rows.RowAtY(point.y + VertPos());
    if (index < 0) return {};
    auto* row = dynamic_cast<CWaveRow*>(rows.At(index));
    if (!row || row->GetKind() == kWaveRowPlug || row->GetName().IsEmpty()) return {};
    const ChannelMask channels = row->ChannelSet();
    const LONGLONG s = m_ctrl->PixelsToSamples(HorzPos() + point.x);
    if (channels.none() || s < 0 || s >= m_ctrl->SourceEnd()) return {};
    return ValueTipText(m_ctrl->Source(), m_ctrl->Base(), row->GetName(), channels, s, LoadText(kStrWidth));
}

void CWaveWnd::FillValueTip(NMTTDISPINFO& info, CPoint point)
{
    // Held in a member because the tip reads the text through lpszText after this call has
    // returned; a local string would be gone by then.
    m_tipText = ValueTipAt(point);
    // The whole text goes by pointer; the fixed buffer gets a head cut between characters.
    CopyTextToBuffer(m_tipText, info.szText, static_cast<int>(sizeof(info.szText)));
    info.lpszText = m_tipText.IsEmpty() ? nullptr : const_cast<char*>(m_tipText.GetString());
}

BOOL CWaveWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXT) {
        // The notification carries no position, so the pointer's own is fetched and converted to
        // client coordinates.
        CPoint point;
        GetCursorPos(&point);
        ScreenToClient(&point);
        FillValueTip(*reinterpret_cast<NMTTDISPINFO*>(lParam), point);
        if (result) *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}
