// The report control: records drawn row by row under a header the paint manager draws.
#include "platform/ui/ReportControl.h"

#include <QLineEdit>

#include <algorithm>

#include "platform/ui/Controls.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace {
constexpr int kCheckBox = 13;
constexpr int kCellPadding = 4;
constexpr UINT kEditId = 0xE920;
}  // namespace

CReportRecordItem::~CReportRecordItem() = default;

int CReportRecordItem::Compare(const CReportRecordItem* other) const
{
    if (!other) return 1;
    if (m_hasCheckbox) return (m_checked ? 1 : 0) - (other->m_checked ? 1 : 0);
    return GetCaption().Compare(other->GetCaption());
}

CReportRecord::~CReportRecord() = default;

CReportRecordItem* CReportRecord::AddItem(CReportRecordItem* item)
{
    m_items.emplace_back(item);
    return item;
}

CReportRecordItem* CReportRecord::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

CReportPaintManager::~CReportPaintManager() = default;

void CReportPaintManager::FillHeaderControl(CDC* dc, const CRect& rect) { dc->FillSolidRect(&rect, m_headerColour); }

void CReportPaintManager::DrawColumnHeader(CDC* dc, CReportColumn* column, const CRect& rect)
{
    dc->Draw3dRect(&rect, m_headerLight, m_headerDark);
    CRect text = rect;
    text.DeflateRect(kCellPadding, 0);
    CFont* old = m_headerFont.IsCreated() ? dc->SelectObject(&m_headerFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(column->GetCaption(), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old) dc->SelectObject(old);
}

CReportControl::CReportControl() : m_paint(std::make_unique<CReportPaintManager>()) {}
CReportControl::~CReportControl()
{
    m_editing.reset();
    if (m_hWnd) DestroyWindow();
}

BOOL CReportControl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

CReportColumn* CReportControl::AddColumn(CReportColumn* column)
{
    column->m_index = GetColumnCount();
    m_columns.emplace_back(column);
    Invalidate();
    return column;
}

CReportColumn* CReportControl::GetColumn(int index) const
{
    return index >= 0 && index < GetColumnCount() ? m_columns[static_cast<size_t>(index)].get() : nullptr;
}

CReportRecord* CReportControl::AddRecord(CReportRecord* record)
{
    m_records.emplace_back(record);
    return record;
}

void CReportControl::RemoveRecord(int row)
{
    if (row < 0 || row >= GetRowCount()) return;
    m_editing.reset();
    const int index = m_order[static_cast<size_t>(row)];
    m_records.erase(m_records.begin() + index);
    Populate();
}

void CReportControl::ResetContent()
{
    m_editing.reset();
    m_records.clear();
    m_order.clear();
    m_focused = -1;
    Invalidate();
}

void CReportControl::Populate()
{
    m_order.resize(m_records.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<int>(i);
    if (m_sortColumn >= 0) SortBy(m_sortColumn, m_ascending);
    if (m_focused >= GetRowCount()) m_focused = GetRowCount() - 1;
    Invalidate();
}

CReportRecord* CReportControl::GetRecord(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_records[static_cast<size_t>(m_order[static_cast<size_t>(row)])].get()
                                           : nullptr;
}

void CReportControl::SetFocusedRow(int row)
{
    if (row < -1 || row >= GetRowCount() || row == m_focused) return;
    m_focused = row;
    Invalidate();
    Notify(NM_REPORT_FOCUSCHANGED, row, -1, CPoint());
    Notify(NM_REPORT_SELCHANGED, row, -1, CPoint());
}

void CReportControl::SortBy(int column, BOOL ascending)
{
    CReportColumn* c = GetColumn(column);
    if (!c) return;
    m_sortColumn = column;
    m_ascending = ascending != FALSE;
    const int item = c->GetItemIndex();
    CReportRecord* focused = GetRecord(m_focused);
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        const CReportRecordItem* ia = m_records[static_cast<size_t>(a)]->GetItem(item);
        const CReportRecordItem* ib = m_records[static_cast<size_t>(b)]->GetItem(item);
        if (!ia || !ib) return false;
        const int order = ia->Compare(ib);
        return m_ascending ? order < 0 : order > 0;
    });
    m_focused = RowOf(focused);
    if (m_editing) m_editing->MoveWindow(GetCellRect(RowOf(m_editRecord), m_editColumn));
    Invalidate();
}

int CReportControl::RowOf(const CReportRecord* record) const
{
    for (int row = 0; row < GetRowCount(); ++row) {
        if (record && GetRecord(row) == record) return row;
    }
    return -1;
}

CRect CReportControl::GetCellRect(int row, int column) const
{
    int x = 0;
    for (int i = 0; i < column && i < GetColumnCount(); ++i)
        x += m_columns[static_cast<size_t>(i)]->GetWidth();
    const int width = column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)]->GetWidth() : 0;
    const int y = m_paint->m_headerHeight + row * kRowHeight;
    return CRect(x, y, x + width, y + kRowHeight);
}

void CReportControl::HitTest(CPoint point, int& row, int& column) const
{
    row = column = -1;
    if (point.y < m_paint->m_headerHeight) return;
    const int r = (point.y - m_paint->m_headerHeight) / kRowHeight;
    if (r >= GetRowCount()) return;
    int x = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int w = m_columns[static_cast<size_t>(c)]->GetWidth();
        if (point.x >= x && point.x < x + w) {
            row = r;
            column = c;
            return;
        }
        x += w;
    }
}

BOOL CReportControl::EditItem(int row, int column)
{
    CReportRecord* record = GetRecord(row);
    CReportColumn* c = GetColumn(column);
    CReportRecordItem* item = record && c ? record->GetItem(c->GetItemIndex()) : nullptr;
    if (!item || !item->IsEditable() || item->GetHasCheckbox()) return FALSE;
    CommitEdit();
    auto edit = std::make_unique<CEdit>();
    if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, GetCellRect(row, column), this, kEditId)) return FALSE;
    edit->SetWindowText(item->GetCaption());
    edit->SetSel(0, -1);
    edit->SetFocus();
    m_editRecord = record;
    m_editColumn = column;
    // Enter and leaving the field keep the text; Escape drops it.
    if (auto* line = As<QLineEdit>(edit.get())) {
        QObject::connect(line, &QLineEdit::editingFinished, line, [this] { CommitEdit(); });
    }
    m_editing = std::move(edit);
    return TRUE;
}

void CReportControl::CommitEdit()
{
    if (!m_editing) return;
    std::unique_ptr<CWnd> edit = std::move(m_editing);
    CString text;
    edit->GetWindowText(text);
    CReportRecord* record = m_editRecord;
    const int row = RowOf(record), column = m_editColumn;
    m_editRecord = nullptr;
    m_editColumn = -1;
    CReportColumn* c = GetColumn(column);
    if (CReportRecordItem* item = record && c ? record->GetItem(c->GetItemIndex()) : nullptr) {
        if (item->GetCaption() != text) {
            item->OnEdited(text);
            Notify(NM_REPORT_VALUECHANGED, row, column, CPoint());
        }
    }
    edit->DestroyWindow();
    Invalidate();
}

void CReportControl::SetPaintManager(CReportPaintManager* manager)
{
    if (manager) m_paint.reset(manager);
    Invalidate();
}

void CReportControl::Notify(UINT code, int row, int column, CPoint point)
{
    NMREPORTRECORDITEM nm;
    nm.row = row;
    nm.column = column;
    nm.record = GetRecord(row);
    CReportColumn* c = GetColumn(column);
    nm.item = nm.record && c ? nm.record->GetItem(c->GetItemIndex()) : nullptr;
    nm.pt = point;
    NotifyParentRecord(this, code, nm);
}

BOOL CReportControl::OnEraseBkgnd(CDC*) { return TRUE; }

void CReportControl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    const CRect header(0, 0, client.right, m_paint->m_headerHeight);
    m_paint->FillHeaderControl(&dc, header);
    for (int c = 0; c < GetColumnCount(); ++c) {
        CRect r = GetCellRect(0, c);
        r.top = 0;
        r.bottom = m_paint->m_headerHeight;
        m_paint->DrawColumnHeader(&dc, m_columns[static_cast<size_t>(c)].get(), r);
    }
    dc.SetBkMode(TRANSPARENT);
    const COLORREF grid = RGB(220, 220, 220);
    for (int row = 0; row < GetRowCount(); ++row) {
        CReportRecord* record = GetRecord(row);
        const bool focused = row == m_focused;
        for (int c = 0; c < GetColumnCount(); ++c) {
            CRect cell = GetCellRect(row, c);
            dc.FillSolidRect(&cell, focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW));
            dc.FillSolidRect(cell.left, cell.bottom - 1, cell.Width(), 1, grid);
            dc.FillSolidRect(cell.right - 1, cell.top, 1, cell.Height(), grid);
            CReportRecordItem* item = record->GetItem(m_columns[static_cast<size_t>(c)]->GetItemIndex());
            if (!item) continue;
            CRect text = cell;
            text.DeflateRect(kCellPadding, 0);
            if (item->GetHasCheckbox()) {
                const int top = cell.top + (cell.Height() - kCheckBox) / 2;
                const CRect box(text.left, top, text.left + kCheckBox, top + kCheckBox);
                dc.FillSolidRect(&box, RGB(255, 255, 255));
                dc.Draw3dRect(&box, RGB(128, 128, 128), RGB(128, 128, 128));
                if (item->IsChecked()) {
                    CPen pen(PS_SOLID, 2, RGB(0, 0, 0));
                    CPen* old = dc.SelectObject(&pen);
                    dc.MoveTo(box.left + 3, box.top + 6);
                    dc.LineTo(box.left + 5, box.top + 9);
                    dc.LineTo(box.left + 10, box.top + 3);
                    dc.SelectObject(old);
                }
                text.left = box.right + kCellPadding;
            }
            dc.SetTextColor(focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
            dc.DrawText(item->GetCaption(), &text,
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
}

void CReportControl::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    int row = -1, column = -1;
    HitTest(point, row, column);
    if (row < 0) {
        CommitEdit();
        return;
    }
    SetFocusedRow(row);
    CReportRecord* record = GetRecord(row);
    CReportRecordItem* item = record ? record->GetItem(GetColumn(column)->GetItemIndex()) : nullptr;
    Notify(NM_CLICK, row, column, point);
    if (!item) return;
    if (item->GetHasCheckbox()) {
        // The box answers anywhere in its cell, as the toolkit's check cells do.
        item->SetChecked(!item->IsChecked());
        Invalidate();
        Notify(NM_REPORT_CHECKED, row, column, point);
    } else if (item->IsEditable()) {
        EditItem(row, column);
    }
}

void CReportControl::OnRButtonDown(UINT, CPoint point)
{
    int row = -1, column = -1;
    HitTest(point, row, column);
    if (row >= 0) SetFocusedRow(row);
    Notify(NM_RCLICK, row, column, point);
}
