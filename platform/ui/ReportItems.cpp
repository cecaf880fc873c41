// The report control's records and items, the header's paint manager and the selected rows.
#include <algorithm>

#include "platform/ui/ReportControl.h"

namespace {
constexpr int kCellPadding = 4;
constexpr int kSortMarkSize = 8;
constexpr COLORREF kAddRowFill = RGB(200, 200, 200);
}  // namespace

CReportRecordItem::~CReportRecordItem() = default;

// The result follows this item's kind: check boxes compare as 0 or 1, so unchecked sorts before
// checked, and other items compare by caption. A null item sorts before this one.
int CReportRecordItem::Compare(const CReportRecordItem* other) const
{
    if (!other) return 1;
    if (m_hasCheckbox) return (m_checked ? 1 : 0) - (other->m_checked ? 1 : 0);
    return GetCaption().Compare(other->GetCaption());
}

BOOL CReportRecordItem::DrawCell(CDC*, const CRect&, BOOL) { return FALSE; }

int CReportRecordItemColour::Compare(const CReportRecordItem* other) const
{
    // The cast gives null both for a null argument and for an item that is not a colour, so this
    // item sorts after either.
    const auto* colour = dynamic_cast<const CReportRecordItemColour*>(other);
    if (!colour) return 1;
    // The order is that of the COLORREF number, where blue is the high byte: RGB(255, 0, 0) is
    // 0x0000FF and sorts before RGB(0, 0, 1), 0x010000.
    return m_colour < colour->m_colour ? -1 : m_colour > colour->m_colour ? 1 : 0;
}

BOOL CReportRecordItemColour::DrawCell(CDC* dc, const CRect& cell, BOOL selected)
{
    dc->FillSolidRect(&cell, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    CRect swatch = cell;
    swatch.DeflateRect(m_inset.cx, m_inset.cy);
    // With the default inset of 8 a cell 16 pixels wide or less has no room left, and only the
    // background shows.
    if (!swatch.IsRectEmpty()) dc->FillSolidRect(&swatch, m_colour);
    return TRUE;
}

BOOL CReportRecordItemAddRow::DrawCell(CDC* dc, const CRect& cell, BOOL)
{
    dc->FillSolidRect(&cell, kAddRowFill);
    CRect text = cell;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->DrawText(m_text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return TRUE;
}

CReportRecord::~CReportRecord() = default;

CReportRecordItem* CReportRecord::AddItem(CReportRecordItem* item)
{
    // The record deletes the item, so it must come from new. Its position here is the index a
    // column's GetItemIndex refers to.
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
    // Leaves the caption 4 pixels clear of the triangle, which DrawSortMark puts in the same
    // place.
    if (column->IsSorted()) text.right -= kSortMarkSize + kCellPadding;
    CFont* old = m_headerFont.IsCreated() ? dc->SelectObject(&m_headerFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(column->GetCaption(), &text,
                 column->GetAlignment() | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old) dc->SelectObject(old);
    if (column->IsSorted()) DrawSortMark(dc, column, rect);
}

void CReportPaintManager::DrawSortMark(CDC* dc, CReportColumn* column, const CRect& rect)
{
    const int right = rect.right - kCellPadding;
    const int left = right - kSortMarkSize;
    if (left <= rect.left) return;  // no room in a narrow column
    const int middle = rect.top + rect.Height() / 2;
    const int half = kSortMarkSize / 2;
    // y grows downwards: in a header from 0 to 20 the middle is 10, so the base lies at 12 and the
    // tip at 8.
    const POINT up[] = {{left, middle + half / 2}, {right, middle + half / 2}, {left + half, middle - half / 2}};
    const POINT down[] = {{left, middle - half / 2}, {right, middle - half / 2}, {left + half, middle + half / 2}};
    CBrush brush(m_headerDark);
    CPen pen(PS_SOLID, 1, m_headerDark);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Polygon(column->IsSortedAscending() ? up : down, 3);
    // The old pen and brush go back before the local ones are destroyed, as a GDI object must not
    // be deleted while selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

BOOL CReportSelectedRows::Contains(int row) const
{
    return std::binary_search(m_rows.begin(), m_rows.end(), row) ? TRUE : FALSE;
}

void CReportSelectedRows::Select(int row)
{
    // Keeps the rows ascending and unique, which the binary search in Contains needs: selecting 3
    // in {2, 5} gives {2, 3, 5}, selecting 5 changes nothing.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end() || *at != row) m_rows.insert(at, row);
}
