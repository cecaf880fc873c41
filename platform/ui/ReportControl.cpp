// The report control over the toolkit's tree widget: the records stay the model; the widget's
// rows are refilled from them in sort order; the header paints through the paint manager.
#include "platform/ui/ReportControl.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace {

constexpr int kSortTriangleSize = 4;
constexpr int kCaptionMargin = 4;
// The bevel at the bottom of a header: three lines this far between the two header colours.
constexpr double kBevelBlends[] = {0.25, 0.40, 0.60};

// The header of the control: sizes and paints through the control's paint manager.
class ReportHeaderView : public QHeaderView {
public:
    ReportHeaderView(CReportControl* control, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_control(control)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        if (CReportPaintManager* pm = m_control->GetPaintManager()) size.setHeight(pm->m_nHeaderHeight);
        return size;
    }
    void paintEvent(QPaintEvent* event) override
    {
        if (CReportPaintManager* pm = m_control->GetPaintManager()) {
            QPainter painter(viewport());
            CDC dc;
            dc.AttachPainter(&painter, nullptr);
            pm->FillHeaderControl(&dc, FromQRect(viewport()->rect()));
            dc.AttachPainter(nullptr, nullptr);
        }
        QHeaderView::paintEvent(event);
    }
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        CReportPaintManager* pm = m_control->GetPaintManager();
        CReportColumn* column = m_control->GetColumn(logicalIndex);
        if (!pm || !column || !rect.isValid()) return;
        CDC dc;
        dc.AttachPainter(painter, nullptr);
        pm->DrawColumn(&dc, column, m_control->GetReportHeader(), FromQRect(rect));
        dc.AttachPainter(nullptr, nullptr);
    }

private:
    CReportControl* m_control;
};

// The rows' widget, with the view's editing state open to the control.
class ReportTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    QLineEdit* Editor() const { return Editing() ? findChild<QLineEdit*>() : nullptr; }
    void FinishEdit(bool accept)
    {
        QWidget* editor = indexWidget(currentIndex());
        if (!editor) editor = focusWidget();
        if (!editor || editor == this) return;
        if (accept) commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
};

CReportControl* ControlOf(QTreeWidget* tree) { return dynamic_cast<CReportControl*>(WndFromWidget(tree)); }

ReportTree* TreeOf(const CWnd* wnd) { return dynamic_cast<ReportTree*>(WidgetOf(wnd)); }

}  // namespace

// ---- items and records ------------------------------------------------------------------------
CReportRecordItem::CReportRecordItem() = default;
CReportRecordItem::~CReportRecordItem() = default;

CString CReportRecordItem::GetCaption(CReportColumn*) { return CString(); }

int CReportRecordItem::Compare(CReportColumn* column, CReportRecordItem* other)
{
    if (!other) return 1;
    return GetCaption(column).Compare(other->GetCaption(column));
}

void CReportRecordItem::OnEditChanged(LPCTSTR) {}

int CReportRecordItem::GetIndex() const
{
    if (!m_record) return -1;
    for (int i = 0; i < m_record->GetItemCount(); ++i)
        if (m_record->GetItem(i) == this) return i;
    return -1;
}

CReportRecordItemText::CReportRecordItemText(LPCTSTR text) : m_strText(text ? text : "") { SetEditable(TRUE); }
CString CReportRecordItemText::GetCaption(CReportColumn*) { return m_strText; }
void CReportRecordItemText::OnEditChanged(LPCTSTR text) { SetValue(text); }

CReportRecord::CReportRecord() = default;
CReportRecord::~CReportRecord() = default;

CReportRecordItem* CReportRecord::AddItem(CReportRecordItem* item)
{
    if (!item) return nullptr;
    item->m_record = this;
    m_items.emplace_back(item);
    return item;
}

CReportRecordItem* CReportRecord::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

int CReportRecord::GetIndex() const
{
    if (!m_control) return -1;
    for (int i = 0; i < m_control->GetRecordCount(); ++i)
        if (m_control->GetRecord(i) == this) return i;
    return -1;
}

CReportColumn::CReportColumn(int itemIndex, LPCTSTR caption, int width, BOOL autoSize, int, BOOL sortable, BOOL visible)
    : m_itemIndex(itemIndex), m_caption(caption ? caption : ""), m_width(width), m_autoSize(autoSize),
      m_sortable(sortable), m_visible(visible)
{
}

// ---- paint manager ----------------------------------------------------------------------------
CReportPaintManager::CReportPaintManager()
    : m_clrHeaderControl(GetSysColor(COLOR_BTNFACE)), m_clrHeaderEdgeLight(GetSysColor(COLOR_BTNHIGHLIGHT)),
      m_clrHeaderEdgeShadow(GetSysColor(COLOR_BTNSHADOW)), m_clrHeaderText(GetSysColor(COLOR_BTNTEXT))
{
    constexpr int kCaptionPointTenths = 90;
    m_fontCaption.CreatePointFont(kCaptionPointTenths, "Sans Serif");
}

CReportPaintManager::~CReportPaintManager() = default;

COLORREF CReportPaintManager::BlendColours(COLORREF a, COLORREF b, double f)
{
    auto blend = [f](int x, int y) { return static_cast<BYTE>(std::clamp(static_cast<int>(x - f * (x - y)), 0, 255)); };
    return RGB(blend(GetRValue(a), GetRValue(b)), blend(GetGValue(a), GetGValue(b)), blend(GetBValue(a), GetBValue(b)));
}

void CReportPaintManager::FillHeaderControl(CDC* dc, CRect rect) { dc->FillSolidRect(&rect, m_clrHeaderControl); }

void CReportPaintManager::DrawColumn(CDC* dc, CReportColumn* column, CReportHeader* header, CRect rc)
{
    dc->FillSolidRect(&rc, m_clrHeaderControl);
    // Edge lines: light at the left, shadow at the right.
    CPen light(PS_SOLID, 1, m_clrHeaderEdgeLight), shadow(PS_SOLID, 1, m_clrHeaderEdgeShadow);
    CPen* old = dc->SelectObject(&light);
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.left, rc.bottom);
    dc->SelectObject(&shadow);
    dc->MoveTo(rc.right - 1, rc.top);
    dc->LineTo(rc.right - 1, rc.bottom);
    // The bevel at the bottom.
    for (size_t i = 0; i < std::size(kBevelBlends); ++i) {
        CPen bevel(PS_SOLID, 1, BlendColours(m_clrHeaderControl, m_clrHeaderEdgeShadow, kBevelBlends[i]));
        dc->SelectObject(&bevel);
        const int y = rc.bottom - 3 + static_cast<int>(i);
        dc->MoveTo(rc.left, y);
        dc->LineTo(rc.right, y);
    }
    dc->SelectObject(old);
    CRect caption(rc.left + kCaptionMargin, rc.top, rc.right - kCaptionMargin, rc.bottom);
    CReportControl* control = header ? header->GetControl() : nullptr;
    const bool sorted = control && control->GetSortColumn() == column;
    if (sorted) caption.right -= 2 * kSortTriangleSize + kCaptionMargin;
    CFont* oldFont = dc->SelectObject(&m_fontCaption);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_clrHeaderText);
    CString text = column->GetCaption();
    dc->DrawText(text, &caption, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT);
    dc->SelectObject(oldFont);
    if (!sorted) return;
    // The sort triangle: pointing up for increasing order.
    const int cx = rc.right - kCaptionMargin - kSortTriangleSize;
    const int cy = (rc.top + rc.bottom) / 2;
    const int dy = column->IsSortedIncreasing() ? -kSortTriangleSize / 2 : kSortTriangleSize / 2;
    POINT triangle[3] = {{cx - kSortTriangleSize, cy - dy}, {cx + kSortTriangleSize, cy - dy}, {cx, cy + dy}};
    CBrush fill(m_clrHeaderEdgeShadow);
    CBrush* oldBrush = dc->SelectObject(&fill);
    dc->Polygon(triangle, 3);
    dc->SelectObject(oldBrush);
}

// ---- the control ------------------------------------------------------------------------------
CReportControl::CReportControl() : m_paintManager(std::make_unique<CReportPaintManager>()), m_header(this) {}
CReportControl::~CReportControl() = default;

void* CReportControl::CreateWidget(DWORD, DWORD, void* parentWidget)
{
    auto* tree = new ReportTree(static_cast<QWidget*>(parentWidget));
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setSortingEnabled(false);  // the records' comparison orders the rows
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* header = new ReportHeaderView(this, tree);
    tree->setHeader(header);
    header->setStretchLastSection(false);
    QObject::connect(header, &QHeaderView::sectionClicked, tree, [tree](int section) {
        if (CReportControl* c = ControlOf(tree)) c->OnHeaderClicked(section);
    });
    QObject::connect(tree, &QTreeWidget::itemChanged, tree, [tree](QTreeWidgetItem* item, int column) {
        CReportControl* c = ControlOf(tree);
        if (!c) return;
        const int row = tree->indexOfTopLevelItem(item);
        CReportRecord* record = c->GetRowRecord(row);
        CReportColumn* col = c->GetColumn(column);
        CReportRecordItem* recordItem = record && col ? record->GetItem(col->GetItemIndex()) : nullptr;
        if (!recordItem) return;
        if (recordItem->GetHasCheckbox()) {
            const BOOL checked = item->checkState(column) == Qt::Checked;
            if (checked != recordItem->IsChecked()) c->OnItemCheckChanged(row, column, checked);
        }
        const CString text = FromQString(item->text(column));
        if (text != recordItem->GetCaption(col)) c->OnItemEdited(row, column, text);
    });
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree] {
        if (CReportControl* c = ControlOf(tree)) c->OnSelectionChanged();
    });
    return tree;
}

BOOL CReportControl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id)) return FALSE;
    FillWidget();
    return TRUE;
}

BOOL CReportControl::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* place = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!place) return FALSE;
    CRect rect;
    place->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    const DWORD style = place->GetStyle();
    place->DestroyWindow();
    return Create(style | WS_CHILD | WS_VISIBLE, rect, parent, id);
}

CReportColumn* CReportControl::AddColumn(CReportColumn* column)
{
    if (!column) return nullptr;
    column->m_index = GetColumnCount();
    m_columns.emplace_back(column);
    FillWidget();
    return column;
}

CReportColumn* CReportControl::GetColumn(int index) const
{
    return index >= 0 && index < GetColumnCount() ? m_columns[static_cast<size_t>(index)].get() : nullptr;
}

void CReportControl::ClearColumns()
{
    m_sortColumn = nullptr;
    m_columns.clear();
    FillWidget();
}

CReportRecord* CReportControl::AddRecord(CReportRecord* record)
{
    if (!record) return nullptr;
    record->m_control = this;
    m_records.emplace_back(record);
    return record;
}

void CReportControl::RemoveRecord(CReportRecord* record)
{
    m_rows.erase(std::remove(m_rows.begin(), m_rows.end(), record), m_rows.end());
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [record](const auto& r) { return r.get() == record; }),
                    m_records.end());
}

void CReportControl::ResetContent()
{
    m_rows.clear();
    m_records.clear();
    FillWidget();
}

CReportRecord* CReportControl::GetRecord(int index) const
{
    return index >= 0 && index < GetRecordCount() ? m_records[static_cast<size_t>(index)].get() : nullptr;
}

void CReportControl::Populate()
{
    m_rows.clear();
    for (const auto& record : m_records) m_rows.push_back(record.get());
    SortRows();
    FillWidget();
}

CReportRecord* CReportControl::GetRowRecord(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

int CReportControl::FindRow(CReportRecord* record) const
{
    auto it = std::find(m_rows.begin(), m_rows.end(), record);
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

void CReportControl::SetSortColumn(CReportColumn* column, BOOL increasing)
{
    m_sortColumn = column;
    if (column) column->m_sortIncreasing = increasing;
    if (QTreeWidget* tree = TreeOf(this)) tree->header()->viewport()->update();
}

void CReportControl::SortRows()
{
    CReportColumn* column = m_sortColumn;
    if (!column) return;
    const int itemIndex = column->GetItemIndex();
    const bool increasing = column->IsSortedIncreasing();
    // Stable, so that equal rows keep the order of their records.
    std::stable_sort(m_rows.begin(), m_rows.end(), [column, itemIndex, increasing](CReportRecord* a, CReportRecord* b) {
        CReportRecordItem* x = a->GetItem(itemIndex);
        CReportRecordItem* y = b->GetItem(itemIndex);
        if (!x || !y) return false;
        const int order = x->Compare(column, y);
        return increasing ? order < 0 : order > 0;
    });
}

void CReportControl::FillWidget()
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree) return;
    m_filling = true;
    const QSignalBlocker block(tree);
    tree->clear();
    tree->setColumnCount(GetColumnCount());
    QStringList captions;
    for (const auto& column : m_columns) captions << ToQString(column->GetCaption().GetString());
    tree->setHeaderLabels(captions);
    for (const auto& column : m_columns) {
        const int index = column->GetIndex();
        tree->header()->setSectionResizeMode(index, column->IsAutoSize() ? QHeaderView::Stretch : QHeaderView::Fixed);
        tree->setColumnWidth(index, column->GetWidth());
        tree->setColumnHidden(index, !column->IsVisible());
    }
    for (CReportRecord* record : m_rows) {
        auto* item = new QTreeWidgetItem(tree);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        for (const auto& column : m_columns) {
            CReportRecordItem* recordItem = record->GetItem(column->GetItemIndex());
            if (!recordItem) continue;
            const int index = column->GetIndex();
            item->setText(index, ToQString(recordItem->GetCaption(column.get()).GetString()));
            if (recordItem->GetHasCheckbox()) {
                flags |= Qt::ItemIsUserCheckable;
                item->setCheckState(index, recordItem->IsChecked() ? Qt::Checked : Qt::Unchecked);
            }
        }
        item->setFlags(flags);
    }
    tree->header()->viewport()->update();
    m_filling = false;
}

void CReportControl::SetMultipleSelection(BOOL multiple)
{
    m_multipleSelection = multiple;
    if (QTreeWidget* tree = TreeOf(this))
        tree->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void CReportControl::SelectRow(int row, BOOL addToSelection)
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree || row < 0 || row >= tree->topLevelItemCount()) return;
    if (!addToSelection || !m_multipleSelection) tree->clearSelection();
    tree->topLevelItem(row)->setSelected(true);
}

std::vector<int> CReportControl::GetSelectedRows() const
{
    std::vector<int> rows;
    if (QTreeWidget* tree = TreeOf(this))
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

void CReportControl::SetFocusedRow(int row)
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree || row < 0 || row >= tree->topLevelItemCount()) return;
    tree->setCurrentItem(tree->topLevelItem(row));
    tree->scrollToItem(tree->topLevelItem(row));
}

int CReportControl::GetFocusedRow() const
{
    QTreeWidget* tree = TreeOf(this);
    return tree && tree->currentItem() ? tree->indexOfTopLevelItem(tree->currentItem()) : -1;
}

BOOL CReportControl::EditItem(int row, int column)
{
    QTreeWidget* tree = TreeOf(this);
    CReportRecord* record = GetRowRecord(row);
    CReportColumn* col = GetColumn(column);
    CReportRecordItem* item = record && col ? record->GetItem(col->GetItemIndex()) : nullptr;
    if (!tree || !item || !m_allowEdit || !record->IsEditable() || !col->IsEditable() || !item->IsEditable()) return FALSE;
    QTreeWidgetItem* widgetItem = tree->topLevelItem(row);
    SetFocusedRow(row);
    {
        const QSignalBlocker block(tree);
        widgetItem->setFlags(widgetItem->flags() | Qt::ItemIsEditable);
    }
    tree->editItem(widgetItem, column);
    return TRUE;
}

BOOL CReportControl::IsEditing() const
{
    ReportTree* tree = TreeOf(this);
    return tree && tree->Editing();
}

void CReportControl::EndEdit(BOOL accept)
{
    ReportTree* tree = TreeOf(this);
    if (tree && tree->Editing()) tree->FinishEdit(accept != FALSE);
}

CString CReportControl::GetInplaceEditText() const
{
    ReportTree* tree = TreeOf(this);
    QLineEdit* editor = tree ? tree->Editor() : nullptr;
    return editor ? FromQString(editor->text()) : CString();
}

void CReportControl::SetInplaceEditText(LPCTSTR text)
{
    ReportTree* tree = TreeOf(this);
    if (QLineEdit* editor = tree ? tree->Editor() : nullptr) editor->setText(ToQString(text));
}

BOOL CReportControl::GetRowRect(int row, LPRECT rect) const
{
    QTreeWidget* tree = TreeOf(this);
    if (!tree || !rect || row < 0 || row >= tree->topLevelItemCount()) return FALSE;
    const QRect inViewport = tree->visualItemRect(tree->topLevelItem(row));
    if (inViewport.isEmpty()) return FALSE;
    const QPoint topLeft = tree->viewport()->mapTo(tree, inViewport.topLeft());
    *rect = FromQRect(QRect(topLeft, inViewport.size()));
    return TRUE;
}

void CReportControl::HitTest(CPoint point, int* row, int* column) const
{
    QTreeWidget* tree = TreeOf(this);
    int r = -1, c = -1;
    if (tree) {
        const QPoint inViewport = tree->viewport()->mapFrom(tree, QPoint(point.x, point.y));
        const QModelIndex index = tree->indexAt(inViewport);
        if (index.isValid()) {
            r = index.row();
            c = index.column();
        }
    }
    if (row) *row = r;
    if (column) *column = c;
}

void CReportControl::SetPaintManager(CReportPaintManager* paintManager)
{
    if (!paintManager) return;
    m_paintManager.reset(paintManager);
    SetHeaderHeight(paintManager->m_nHeaderHeight);
}

void CReportControl::SetHeaderHeight(int height)
{
    if (m_paintManager) m_paintManager->m_nHeaderHeight = height;
    if (QTreeWidget* tree = TreeOf(this)) {
        tree->header()->setFixedHeight(height);
        tree->header()->viewport()->update();
    }
}

void CReportControl::Notify(UINT code, int row, int column, CPoint point)
{
    CWnd* parent = GetParent();
    if (!parent) return;
    NMREPORTRECORDITEM nm;
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.row = row;
    nm.pRecord = GetRowRecord(row);
    nm.pColumn = GetColumn(column);
    nm.pItem = nm.pRecord && nm.pColumn ? nm.pRecord->GetItem(nm.pColumn->GetItemIndex()) : nullptr;
    nm.pt = point;
    parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void CReportControl::OnItemCheckChanged(int row, int column, BOOL checked)
{
    CReportRecord* record = GetRowRecord(row);
    CReportColumn* col = GetColumn(column);
    CReportRecordItem* item = record && col ? record->GetItem(col->GetItemIndex()) : nullptr;
    if (!item || m_filling) return;
    item->SetChecked(checked);
    Notify(NM_REPORT_CHECKED, row, column);
}

void CReportControl::OnItemEdited(int row, int column, const CString& text)
{
    CReportRecord* record = GetRowRecord(row);
    CReportColumn* col = GetColumn(column);
    CReportRecordItem* item = record && col ? record->GetItem(col->GetItemIndex()) : nullptr;
    if (!item || m_filling) return;
    item->OnEditChanged(text);
    Notify(NM_REPORT_VALUECHANGED, row, column);
}

void CReportControl::OnHeaderClicked(int column)
{
    CReportColumn* col = GetColumn(column);
    if (!col || !col->IsSortable()) return;
    const BOOL increasing = m_sortColumn == col ? !col->IsSortedIncreasing() : TRUE;
    SetSortColumn(col, increasing);
    Populate();
    Notify(NM_REPORT_SORTORDERCHANGED, -1, column);
}

void CReportControl::OnSelectionChanged()
{
    if (m_filling) return;
    Notify(NM_REPORT_SELCHANGED, GetFocusedRow(), -1);
}

void CReportControl::OnContextMenu(CWnd*, CPoint screenPoint)
{
    CPoint client = screenPoint;
    ScreenToClient(&client);
    int row = -1, column = -1;
    HitTest(client, &row, &column);
    if (row >= 0) {
        SelectRow(row);
        SetFocusedRow(row);
    }
    Notify(NM_RCLICK, row, column, screenPoint);
}
