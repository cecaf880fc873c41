// The report control: records drawn row by row under a header the paint manager draws; focus,
// selection, keys, sorting and resizing by the header, and scrolling of long and wide tables.
#include "platform/ui/ReportControl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/Controls.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace {
// Shows records as a table and turns clicks, keys and scrolling into changes of focus, selection,
// order and position. m_records owns the records in the order they were added, and m_order maps
// each row to an index in it; Populate rebuilds that map, and SortBy only rearranges it. Rows are
// therefore positions that change, while record pointers stay, which is how focus, selection and
// an open edit field survive a sort. Drawing, hit testing and the edit field all take their places
// from GetCellRect, which applies m_topRow and m_scrollX. The parent learns of events through
// Notify.
constexpr int kCheckBox = 13;
constexpr int kCellPadding = 4;
constexpr int kResizeGrip = 3;  // pixels either side of a column's edge that start resizing
constexpr int kMinColumnWidth = 4;
constexpr int kScrollLine = 20;
constexpr int kWheelNotch = 120;  // the wheel's delta for one notch
constexpr int kRowsPerNotch = 3;  // rows one notch of the wheel scrolls, as the desktop's lists do
constexpr COLORREF kGridColour = RGB(220, 220, 220);
}  // namespace

// There is a paint manager from the start, and SetPaintManager ignores null, so the code here uses
// m_paint without testing it.
CReportControl::CReportControl() : m_paint(std::make_unique<CReportPaintManager>()) {}
CReportControl::~CReportControl()
{
    // The edit field goes first, while the window it sits in still exists.
    m_editing.reset();
    if (m_hWnd) DestroyWindow();
}

BOOL CReportControl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

CReportColumn* CReportControl::AddColumn(CReportColumn* column)
{
    // The control takes ownership, so the column must come from new and not be null. Its index is
    // the count before it is added: the third column gets 2.
    column->m_index = GetColumnCount();
    m_columns.emplace_back(column);
    UpdateScrollBars();
    Invalidate();
    return column;
}

void CReportControl::RemoveAllColumns()
{
    // The records go as well. Sorting and resizing remember columns by index, so both are reset
    // before an index could name a column that is gone.
    ResetContent();
    m_columns.clear();
    m_sortColumn = -1;
    m_resizing = -1;
    m_scrollX = 0;
    m_topRow = 0;
    UpdateScrollBars();
}

CReportColumn* CReportControl::GetColumn(int index) const
{
    return index >= 0 && index < GetColumnCount() ? m_columns[static_cast<size_t>(index)].get() : nullptr;
}

CReportRecord* CReportControl::AddRecord(CReportRecord* record)
{
    // Takes ownership. m_order is left alone, so the record becomes a row at the next Populate;
    // many records can be added for the cost of one rebuild.
    m_records.emplace_back(record);
    return record;
}

void CReportControl::RemoveRecord(int row)
{
    if (row < 0 || row >= GetRowCount()) return;
    // The edit field may belong to the record about to be deleted, so it is dropped first, without
    // storing its text.
    m_editing.reset();
    // A row is not an index into m_records: with m_order 2, 0, 1, row 0 is the record at index 2.
    // Erasing shifts the later indexes, so m_order is stale until Populate has rebuilt it.
    const int index = m_order[static_cast<size_t>(row)];
    m_records.erase(m_records.begin() + index);
    Populate();
}

void CReportControl::ResetContent()
{
    m_editing.reset();
    m_records.clear();
    m_order.clear();
    // Focus and selection are cleared without telling the parent.
    m_focused = -1;
    m_selected.Clear();
    m_topRow = 0;
    UpdateScrollBars();
    Invalidate();
}

void CReportControl::Populate()
{
    // Starts again from the order in which the records were added, then applies the current sort,
    // if there is one.
    m_order.resize(m_records.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    if (m_sortColumn >= 0) SortBy(m_sortColumn, m_ascending);
    // A focus still past the end goes to the last row; with no rows left this gives -1, no focus.
    if (m_focused >= GetRowCount()) m_focused = GetRowCount() - 1;
    // Rows may have come and gone: the selection is the focused row again.
    m_selected.Clear();
    if (m_focused >= 0) m_selected.Select(m_focused);
    UpdateScrollBars();
    SetTopRow(m_topRow);  // fewer rows may all fit now
    Invalidate();
}

CReportRecord* CReportControl::GetRecord(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_records[static_cast<size_t>(m_order[static_cast<size_t>(row)])].get()
                                           : nullptr;
}

void CReportControl::SetFocusedRow(int row)
{
    // -1 is accepted and clears the focus and the selection; other rows outside the table change
    // nothing.
    if (row < -1 || row >= GetRowCount()) return;
    const bool moved = row != m_focused;
    m_selected.Clear();
    if (row >= 0) m_selected.Select(row);
    m_focused = row;
    EnsureVisible(row);
    Invalidate();
    // The parent is told last, when focus, selection and scrolling agree, and only if the focus
    // moved; its handler may query the control.
    if (!moved) return;
    Notify(NM_REPORT_FOCUSCHANGED, row, -1, CPoint());
    Notify(NM_REPORT_SELCHANGED, row, -1, CPoint());
}

void CReportControl::SortBy(int column, BOOL ascending)
{
    CReportColumn* c = GetColumn(column);
    if (!c) return;
    m_sortColumn = column;
    m_ascending = ascending != FALSE;
    // The header draws the sort mark from the column's own flags, so one column at most may carry
    // it.
    for (auto& each : m_columns)
        each->m_sorted = false;
    c->m_sorted = true;
    c->m_ascending = m_ascending;
    // The column's position and the item it shows are separate numbers: items are looked up by
    // this index, not by the column's.
    const int item = c->GetItemIndex();
    // The focus and the selection stay with their records.
    CReportRecord* focused = GetRecord(m_focused);
    std::vector<CReportRecord*> selected;
    for (int row : m_selected.m_rows)
        selected.push_back(GetRecord(row));
    // Equal items keep their present order, so sorting by one column and then another leaves the
    // first order within equal values of the second. Descending turns the comparison round, not
    // the finished list, so ties keep their order there too.
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const CReportRecordItem* ia = m_records[static_cast<size_t>(a)]->GetItem(item);
        const CReportRecordItem* ib = m_records[static_cast<size_t>(b)]->GetItem(item);
        if (!ia || !ib) return false;
        const int order = ia->Compare(ib);
        return m_ascending ? order < 0 : order > 0;
    });
    // The row numbers from before the sort are worthless now; each remembered record is looked up
    // again.
    m_focused = RowOf(focused);
    m_selected.Clear();
    for (CReportRecord* record : selected)
        if (const int row = RowOf(record); row >= 0) m_selected.Select(row);
    // An open edit field follows its record to the new row.
    if (m_editing) m_editing->MoveWindow(GetCellRect(RowOf(m_editRecord), m_editColumn));
    Invalidate();
}

int CReportControl::RowOf(const CReportRecord* record) const
{
    // Searches row by row, so the cost grows with the table. A null record gives -1, like one that
    // is not shown.
    for (int row = 0; row < GetRowCount(); ++row) {
        if (record && GetRecord(row) == record) return row;
    }
    return -1;
}

int CReportControl::GetTotalWidth() const
{
    int width = 0;
    for (const auto& c : m_columns)
        width += c->GetWidth();
    return width;
}

int CReportControl::GetBestFitWidth(int column) const
{
    CReportColumn* shown = GetColumn(column);
    if (!shown || !m_hWnd) return 0;
    // Measured as DrawRow lays a cell out: padding both sides, the check box, the grid line.
    CClientDC dc(const_cast<CReportControl*>(this));
    int width = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        const CReportRecordItem* item = GetRecord(row)->GetItem(shown->GetItemIndex());
        if (!item) continue;
        const int box = item->GetHasCheckbox() ? kCheckBox + kCellPadding : 0;
        width = std::max(width, box + static_cast<int>(dc.GetTextExtent(item->GetCaption()).cx));
    }
    return 2 * kCellPadding + width + 1;
}

CRect CReportControl::GetCellRect(int row, int column) const
{
    // Positions are in client coordinates, and cells scrolled out of sight get places outside the
    // window: row 7 under a top row of 5 begins two row heights below the header. An invalid
    // column has no width. Callers that need just the horizontal place pass row 0.
    int x = -m_scrollX;
    for (int i = 0; i < column && i < GetColumnCount(); ++i)
        x += m_columns[static_cast<size_t>(i)]->GetWidth();
    const int width = column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)]->GetWidth() : 0;
    const int y = m_paint->m_headerHeight + (row - m_topRow) * kRowHeight;
    return CRect(x, y, x + width, y + kRowHeight);
}

void CReportControl::HitTest(CPoint point, int& row, int& column) const
{
    // Both results are set together or both stay -1: in the header, below the last row and to the
    // right of the last column nothing is hit.
    row = column = -1;
    if (point.y < m_paint->m_headerHeight) return;
    const int r = m_topRow + (point.y - m_paint->m_headerHeight) / kRowHeight;
    if (r >= GetRowCount()) return;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const CRect cell = GetCellRect(r, c);
        // The right edge belongs to the next cell, so no point falls into two columns.
        if (point.x >= cell.left && point.x < cell.right) {
            row = r;
            column = c;
            return;
        }
    }
}

void CReportControl::SetPaintManager(CReportPaintManager* manager)
{
    // Takes ownership and deletes the former manager; null keeps the present one.
    if (manager) m_paint.reset(manager);
    Invalidate();
}

void CReportControl::Notify(UINT code, int row, int column, CPoint point)
{
    NMREPORTRECORDITEM nm;
    nm.row = row;
    nm.column = column;
    // A row or column of -1 leaves the record or the item null, so a handler has to test them; a
    // click on a header, for one, comes without a record.
    nm.record = GetRecord(row);
    CReportColumn* c = GetColumn(column);
    nm.item = nm.record && c ? nm.record->GetItem(c->GetItemIndex()) : nullptr;
    nm.pt = point;
    NotifyParentRecord(this, code, nm);
}

// ---- scrolling --------------------------------------------------------------------------------
void CReportControl::UpdateScrollBars()
{
    if (!m_hWnd) return;
    // Each bar takes room from the other's direction: the second pass settles what the first
    // bar's coming or going changed.
    for (int pass = 0; pass < 2; ++pass) {
        UpdateVerticalBar();
        UpdateHorizontalBar();
    }
}

void CReportControl::UpdateHorizontalBar()
{
    CRect client;
    GetClientRect(&client);
    UpdateScrollBar(SB_HORZ, GetTotalWidth(), std::max(client.Width(), 1), m_scrollX);
}

void CReportControl::UpdateVerticalBar() { UpdateScrollBar(SB_VERT, GetRowCount(), GetVisibleRowCount(), m_topRow); }

// A bar over `total` units of which `page` show from `position`; hidden while everything shows
// from the start.
void CReportControl::UpdateScrollBar(int bar, int total, int page, int position)
{
    // While the position is not 0 the bar stays even if everything would fit, as the beginning is
    // still scrolled away.
    if (total <= page && position == 0) {
        ShowScrollBar(bar, FALSE);
        return;
    }
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range includes its last unit and the page is counted in: for 100 rows with 20 in view,
    // nMax is 99 and the thumb can reach 80, the same limit SetTopRow sets.
    si.nMax = std::max(total - 1, 0);
    si.nPage = static_cast<UINT>(page);
    si.nPos = position;
    SetScrollInfo(bar, &si);
    ShowScrollBar(bar, TRUE);
}

int CReportControl::GetVisibleRowCount() const
{
    CRect client;
    GetClientRect(&client);
    // Counts whole rows. At least 1 even if the window is lower than its header, so that paging
    // still moves.
    return std::max((client.Height() - m_paint->m_headerHeight) / kRowHeight, 1);
}

void CReportControl::SetTopRow(int row)
{
    // The last page stays full: with 100 rows and 20 in view the top row goes no further than 80,
    // and if all rows fit it is 0. Callers rely on this and pass values beyond either end.
    row = std::clamp(row, 0, std::max(GetRowCount() - GetVisibleRowCount(), 0));
    if (row == m_topRow) return;
    // An edit field stays over its cell only while the rows stand still.
    CommitEdit();
    m_topRow = row;
    UpdateScrollBars();
    Invalidate();
}

void CReportControl::EnsureVisible(int row)
{
    // Scrolls no further than needed: a row above becomes the top one, a row below the last whole
    // one. With 20 in view, row 25 gives top row 6, showing 6 to 25.
    if (row < 0 || row >= GetRowCount()) return;
    if (row < m_topRow)
        SetTopRow(row);
    else if (row >= m_topRow + GetVisibleRowCount())
        SetTopRow(row - GetVisibleRowCount() + 1);
}

void CReportControl::OnVScroll(UINT code, UINT pos, CScrollBar*)
{
    const int page = GetVisibleRowCount();
    switch (code) {
    case SB_LINEUP: SetTopRow(m_topRow - 1); break;
    case SB_LINEDOWN: SetTopRow(m_topRow + 1); break;
    case SB_PAGEUP: SetTopRow(m_topRow - page); break;
    case SB_PAGEDOWN: SetTopRow(m_topRow + page); break;
    case SB_TOP: SetTopRow(0); break;
    // One past the last row; SetTopRow brings it back to the last full page.
    case SB_BOTTOM: SetTopRow(GetRowCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTopRow(static_cast<int>(pos)); break;
    default: break;
    }
}

BOOL CReportControl::OnMouseWheel(UINT, short delta, CPoint)
{
    // A touchpad turns the wheel in small steps: they count once they make a notch.
    m_wheelRest += delta;
    const int notches = m_wheelRest / kWheelNotch;
    m_wheelRest -= notches * kWheelNotch;
    if (notches != 0) SetTopRow(m_topRow - notches * kRowsPerNotch);
    return TRUE;
}

void CReportControl::SetScrollX(int x)
{
    CRect client;
    GetClientRect(&client);
    const int limit = std::max(GetTotalWidth() - client.Width(), 0);
    x = std::clamp(x, 0, limit);
    if (x == m_scrollX) return;
    m_scrollX = x;
    SetScrollPos(SB_HORZ, x);
    // Unlike vertical scrolling, which commits the edit, a sideways move takes the open field
    // along with its cell.
    if (m_editing) m_editing->MoveWindow(GetCellRect(RowOf(m_editRecord), m_editColumn));
    Invalidate();
}

void CReportControl::OnHScroll(UINT code, UINT pos, CScrollBar*)
{
    CRect client;
    GetClientRect(&client);
    switch (code) {
    case SB_LINELEFT: SetScrollX(m_scrollX - kScrollLine); break;
    case SB_LINERIGHT: SetScrollX(m_scrollX + kScrollLine); break;
    case SB_PAGELEFT: SetScrollX(m_scrollX - client.Width()); break;
    case SB_PAGERIGHT: SetScrollX(m_scrollX + client.Width()); break;
    case SB_LEFT: SetScrollX(0); break;
    // Past the limit on purpose; SetScrollX clamps it to the last position that still fills the
    // window.
    case SB_RIGHT: SetScrollX(GetTotalWidth()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetScrollX(static_cast<int>(pos)); break;
    default: break;
    }
}

void CReportControl::OnSize(UINT, int, int)
{
    // The bars come first, since they change the client area; setting the two positions again then
    // just clamps them to the new size.
    UpdateScrollBars();
    SetScrollX(m_scrollX);  // a wider window may show everything now
    SetTopRow(m_topRow);    // and a taller one every row
}

// ---- painting ---------------------------------------------------------------------------------
BOOL CReportControl::OnEraseBkgnd(CDC*) { return TRUE; }

void CReportControl::DrawHeader(CDC& dc, const CRect& client)
{
    const CRect header(0, 0, client.right, m_paint->m_headerHeight);
    m_paint->FillHeaderControl(&dc, header);
    for (int c = 0; c < GetColumnCount(); ++c) {
        // Row 0 may be scrolled away, so only the left and right of its cell count; top and bottom
        // are replaced by the header's own.
        CRect r = GetCellRect(0, c);
        if (r.right <= 0 || r.left >= client.right) continue;
        r.top = 0;
        r.bottom = m_paint->m_headerHeight;
        m_paint->DrawColumnHeader(&dc, m_columns[static_cast<size_t>(c)].get(), r);
    }
}

void CReportControl::DrawRow(CDC& dc, int row)
{
    // The row must exist, because the record is used without a test; OnPaint passes only rows
    // below GetRowCount.
    CReportRecord* record = GetRecord(row);
    const bool selected = m_selected.Contains(row) != FALSE;
    CRect client;
    GetClientRect(&client);
    for (int c = 0; c < GetColumnCount(); ++c) {
        const CRect cell = GetCellRect(row, c);
        if (cell.right <= 0 || cell.left >= client.right) continue;  // scrolled out of sight
        CReportColumn* column = m_columns[static_cast<size_t>(c)].get();
        CReportRecordItem* item = record->GetItem(column->GetItemIndex());
        // An item may paint its whole cell itself. Then the standard background, box and text are
        // left out, but the grid lines still go on top.
        const bool drawn = item && item->DrawCell(&dc, cell, selected ? TRUE : FALSE);
        // A record without an item for this column still gets a background, so selected rows show
        // without gaps.
        if (!drawn) dc.FillSolidRect(&cell, selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW));
        dc.FillSolidRect(cell.left, cell.bottom - 1, cell.Width(), 1, kGridColour);
        dc.FillSolidRect(cell.right - 1, cell.top, 1, cell.Height(), kGridColour);
        if (!item || drawn) continue;
        CRect text = cell;
        text.DeflateRect(kCellPadding, 0);
        if (item->GetHasCheckbox()) {
            // A check cell centres its box when the column is centred (the grid line is not the cell's).
            const int left =
                column->GetAlignment() == DT_CENTER ? cell.left + (cell.Width() - 1 - kCheckBox) / 2 : text.left;
            // For a centred column, a cell 40 wide leaves 39 without the grid line, and the box of
            // 13 starts 13 from the left edge.
            const int top = cell.top + (cell.Height() - kCheckBox) / 2;
            const CRect box(left, top, left + kCheckBox, top + kCheckBox);
            dc.FillSolidRect(&box, RGB(255, 255, 255));
            dc.Draw3dRect(&box, RGB(128, 128, 128), RGB(128, 128, 128));
            if (item->IsChecked()) {
                CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
                CPen* old = dc.SelectObject(&pen);
                dc.MoveTo(box.left + 3, box.top + 6);
                dc.LineTo(box.left + 5, box.top + 9);
                dc.LineTo(box.left + 10, box.top + 3);
                // The pen ends with this block, so the DC must have its old one back before that.
                dc.SelectObject(old);
            }
            // The caption has what is left to the right of the box.
            text.left = box.right + kCellPadding;
        }
        dc.SetTextColor(selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
        dc.DrawText(item->GetCaption(), &text,
                    column->GetAlignment() | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void CReportControl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Erasing is switched off, so the whole area is filled here, including the parts beyond the
    // last column and row.
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    DrawHeader(dc, client);
    dc.SetBkMode(TRANSPARENT);
    // The rows in sight, the last one perhaps cut by the bottom edge.
    const int last = std::min(GetRowCount(), m_topRow + GetVisibleRowCount() + 1);
    for (int row = m_topRow; row < last; ++row)
        DrawRow(dc, row);
}

// ---- mouse and keys ---------------------------------------------------------------------------
int CReportControl::ResizeEdgeAt(int x) const
{
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int edge = GetCellRect(0, c).right;
        // The grip reaches 3 pixels to both sides: an edge at 100 answers from 97 to 103. The
        // first edge in reach decides, so a column of fixed width gives -1 without a look at the
        // next edge.
        if (std::abs(x - edge) <= kResizeGrip) return m_columns[static_cast<size_t>(c)]->IsResizable() ? c : -1;
    }
    return -1;
}

void CReportControl::ClickHeader(CPoint point)
{
    // Resizing is tested before the click on a column, because the grip lies over the ends of both
    // neighbours; such a press neither notifies nor sorts.
    if (const int edge = ResizeEdgeAt(point.x); edge >= 0) {
        m_resizing = edge;
        m_resizeStartX = point.x;
        m_resizeStartWidth = GetColumn(edge)->GetWidth();
        // With the mouse captured, the drag goes on and its release arrives even outside the
        // window.
        SetCapture();
        return;
    }
    for (int c = 0; c < GetColumnCount(); ++c) {
        const CRect cell = GetCellRect(0, c);
        if (point.x < cell.left || point.x >= cell.right) continue;
        // Sent for columns that cannot be sorted too, and before the order changes.
        Notify(NM_REPORT_COLUMNCLICK, -1, c, point);
        // A click on the sorted column turns the order round; another column sorts ascending.
        if (GetColumn(c)->IsSortable()) SortBy(c, c == m_sortColumn ? !m_ascending : TRUE);
        return;
    }
}

void CReportControl::SelectOnClick(int row, UINT flags)
{
    // The focused row is the fixed end for a Shift click: focus on 3 and a click on 6 selects 3 to
    // 6. With no focus yet, the clicked row alone is selected.
    const int anchor = m_focused;
    if (!m_multiple || !(flags & (MK_CONTROL | MK_SHIFT))) {
        SetFocusedRow(row);
        return;
    }
    // Shift is tested before Control, so with both held the range replaces the selection.
    if (flags & MK_SHIFT) {
        m_selected.Clear();
        const int from = anchor < 0 ? row : std::min(anchor, row);
        for (int r = from; r <= std::max(anchor, row); ++r)
            m_selected.Select(r);
    } else if (m_selected.Contains(row)) {
        std::erase(m_selected.m_rows, row);
    } else {
        m_selected.Select(row);
    }
    const bool moved = row != m_focused;
    // The focus goes to the clicked row even when a Control click has just taken it out of the
    // selection.
    m_focused = row;
    Invalidate();
    // Toggling the focused row changes the selection but not the focus, so the two messages are
    // decided separately.
    if (moved) Notify(NM_REPORT_FOCUSCHANGED, row, -1, CPoint());
    Notify(NM_REPORT_SELCHANGED, row, -1, CPoint());
}

void CReportControl::OnLButtonDown(UINT flags, CPoint point)
{
    // Takes the keyboard first, so that the keys after a click come to this control.
    SetFocus();
    if (point.y < m_paint->m_headerHeight) {
        CommitEdit();
        ClickHeader(point);
        return;
    }
    int row = -1, column = -1;
    HitTest(point, row, column);
    if (row < 0) {
        CommitEdit();
        return;
    }
    SelectOnClick(row, flags);
    // Looked up after SelectOnClick, whose messages let the parent change the rows; a row that is
    // gone gives a null record.
    CReportRecord* record = GetRecord(row);
    CReportRecordItem* item = record ? record->GetItem(GetColumn(column)->GetItemIndex()) : nullptr;
    Notify(NM_CLICK, row, column, point);
    // The click's handler may have closed the window, and then nothing further may be done with
    // it.
    if (!item || !m_hWnd) return;
    // One kind of action per cell, in this order: a cell that adds a row does not toggle, and one
    // with a check box does not open for editing.
    if (item->IsAddRow()) {
        CommitEdit();
        Notify(NM_REPORT_ADDROW, row, column, point);
    } else if (item->GetHasCheckbox()) {
        // The box answers anywhere in its cell, as the toolkit's check cells do.
        item->SetChecked(!item->IsChecked());
        Invalidate();
        Notify(NM_REPORT_CHECKED, row, column, point);
    } else if (item->IsEditable() && m_allowEdit) {
        EditItem(row, column);
    }
}

void CReportControl::OnMouseMove(UINT, CPoint point)
{
    if (m_resizing < 0) return;
    // Worked out from where the drag began, not from the last move. A width of 80 grabbed at 100
    // becomes 110 at 130; dragged to 10 it stops at 4, and back at 100 it is 80 again.
    GetColumn(m_resizing)->SetWidth(std::max(m_resizeStartWidth + point.x - m_resizeStartX, kMinColumnWidth));
    UpdateScrollBars();
    Invalidate();
}

void CReportControl::OnLButtonUp(UINT, CPoint)
{
    // A release with no resize under way is ignored, so the capture is given back only by the drag
    // that took it.
    if (m_resizing < 0) return;
    m_resizing = -1;
    ReleaseCapture();
}

void CReportControl::OnRButtonDown(UINT, CPoint point)
{
    int row = -1, column = -1;
    HitTest(point, row, column);
    // A right click inside the selection keeps it, so a menu can act on every selected row.
    if (row >= 0 && !m_selected.Contains(row)) SetFocusedRow(row);
    // Sent for clicks outside the rows as well, with row and column -1, so the parent can offer a
    // menu there too.
    Notify(NM_RCLICK, row, column, point);
}

void CReportControl::OnKeyDown(UINT ch, UINT, UINT flags)
{
    NMKEY key;
    key.nVKey = ch;
    key.uFlags = flags;
    // The parent sees every key first; a nonzero answer means it handled it.
    if (NotifyParentRecord(this, NM_KEYDOWN, key) != 0 || !m_hWnd) return;
    // -1 for an empty table. The cases below then end in a row of -1 or one that SetFocusedRow
    // rejects.
    const int last = GetRowCount() - 1;
    const int page = GetVisibleRowCount();
    switch (ch) {
    case VK_UP: SetFocusedRow(std::max(m_focused - 1, 0)); break;
    case VK_DOWN: SetFocusedRow(std::min(m_focused + 1, last)); break;
    case VK_PRIOR: SetFocusedRow(last >= 0 ? std::max(m_focused - page, 0) : -1); break;
    // Moves the focus by the rows in view: from 5 with 20 in view to 25, or to the last row if
    // that is nearer. Like the other row keys it leaves a single row selected.
    case VK_NEXT: SetFocusedRow(std::min(m_focused + page, last)); break;
    case VK_HOME: SetFocusedRow(last >= 0 ? 0 : -1); break;
    case VK_END: SetFocusedRow(last); break;
    // The sideways keys scroll the table by 20 pixels; the focus belongs to a row and has no
    // column to move to.
    case VK_LEFT: SetScrollX(m_scrollX - kScrollLine); break;
    case VK_RIGHT: SetScrollX(m_scrollX + kScrollLine); break;
    default: break;
    }
}
