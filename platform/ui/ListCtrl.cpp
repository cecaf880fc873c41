// The list view in report style.
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CListCtrl (report style) -----------------------------------------------------------------
namespace {

// Drives a Qt tree widget as a flat, report-style list addressed by row and column numbers. Row
// turns an index into a tree item, or null for a bad index or a control without a tree, and the
// item methods rest on that. CreateWidget builds the tree and connects its signals to
// notifications sent to the parent, comparing snapshots to learn which rows changed. Methods that
// edit content block the tree's signals and so stay silent, while SetCheck and SetItemState leave
// them on and are reported. Row data and check state live in column 0.
QTreeWidgetItem* Row(const CListCtrl* list, int item)
{
    auto* t = As<QTreeWidget>(list);
    return t && item >= 0 && item < t->topLevelItemCount() ? t->topLevelItem(item) : nullptr;
}

// Remembers each row's selection and check so that changes can be reported per item.
struct ListState {
    std::vector<std::pair<bool, bool>> rows;  // selected, checked
};

// The vector index is the row index, so two snapshots compare row by row. A row without a check
// box reads as unchecked.
ListState Snapshot(QTreeWidget* t)
{
    ListState s;
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = t->topLevelItem(i);
        s.rows.emplace_back(it->isSelected(), it->checkState(0) == Qt::Checked);
    }
    return s;
}

}  // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

// Builds the empty tree and wires its signals. The connections use the tree or its header as
// sender and the tree as context, so they end when the tree is destroyed.
QWidget* CListCtrl::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* t = new QTreeWidget(parentWidget);
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    t->setUniformRowHeights(true);
    // A new QTreeWidget starts with one column. Dropping to zero makes the first InsertColumn land
    // at index 0 with no spare column beside it.
    t->setColumnCount(0);
    t->setHeaderLabels({});
    t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                : QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (style & LVS_OWNERDRAWFIXED) DrawRowsByParent(this, t);
    // The lambda is copied into two connections. The shared pointer gives both copies the same
    // snapshot, so a change reported through one signal is not reported again through the other.
    auto state = std::make_shared<ListState>();
    // itemSelectionChanged does not say which rows changed, so the handler takes a new snapshot
    // and sends one LVN_ITEMCHANGED for each row that differs. Text or data changes that raise
    // itemChanged find no difference and send nothing.
    auto report = [this, t, state] {
        const ListState now = Snapshot(t);
        // The new snapshot is stored before the parent is told. If a handler changes the list, the
        // nested report then compares against the current state and does not repeat these changes.
        const ListState before = *state;
        *state = now;
        for (size_t i = 0; i < now.rows.size(); ++i) {
            // Rows past the end of the old snapshot count as unselected and unchecked.
            const auto old = i < before.rows.size() ? before.rows[i] : std::make_pair(false, false);
            if (old == now.rows[i]) continue;
            NMLISTVIEW nm;
            nm.iItem = static_cast<int>(i);
            nm.uChanged = LVIF_STATE;
            // Checking a row that is selected and unchecked gives an old state of 0x2 | 0x1000 =
            // 0x1002 and a new state of 0x2 | 0x2000 = 0x2002.
            nm.uOldState = (old.first ? LVIS_SELECTED : 0) | (old.second ? LVIS_CHECKED : LVIS_UNCHECKED);
            nm.uNewState =
                (now.rows[i].first ? LVIS_SELECTED : 0) | (now.rows[i].second ? LVIS_CHECKED : LVIS_UNCHECKED);
            nm.lParam = static_cast<LPARAM>(t->topLevelItem(static_cast<int>(i))->data(0, kDataRole).toULongLong());
            NotifyParentRecord(this, LVN_ITEMCHANGED, nm);
            // The parent's handler can end the window, so the loop stops as soon as the handle is
            // gone.
            if (!m_hWnd) return;
        }
    };
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, report);
    QObject::connect(t, &QTreeWidget::itemChanged, t, report);
    QObject::connect(t, &QTreeWidget::itemClicked, t, [this, t](QTreeWidgetItem* item, int column) {
        NMITEMACTIVATE nm;
        nm.iItem = t->indexOfTopLevelItem(item);
        nm.iSubItem = column;
        NotifyParentRecord(this, NM_CLICK, nm);
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [this, t](QTreeWidgetItem* item, int column) {
        NMITEMACTIVATE nm;
        nm.iItem = t->indexOfTopLevelItem(item);
        nm.iSubItem = column;
        NotifyParentRecord(this, NM_DBLCLK, nm);
    });
    QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [this](int column) {
        // No row is involved, so iItem keeps its default of -1 and iSubItem carries the column.
        NMLISTVIEW nm;
        nm.iSubItem = column;
        NotifyParentRecord(this, LVN_COLUMNCLICK, nm);
    });
    t->setProperty("vynExStyle", 0);
    return t;
}

// Replaces the whole extended style and returns the previous one. The value is kept as a property
// on the tree, where GetExtendedStyle and InsertItem read it back.
DWORD CListCtrl::SetExtendedStyle(DWORD exStyle)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return 0;
    const DWORD old = static_cast<DWORD>(t->property("vynExStyle").toUInt());
    t->setProperty("vynExStyle", exStyle);
    const QSignalBlocker block(t);
    if (exStyle & LVS_EX_CHECKBOXES) {
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = t->topLevelItem(i);
            // Only rows with no check state yet get one, so setting the style again keeps existing
            // checks.
            if (it->data(0, Qt::CheckStateRole).isNull()) it->setCheckState(0, Qt::Unchecked);
        }
    }
    // Report views here always select whole rows; grid lines have no toolkit form and are left out.
    return old;
}

DWORD CListCtrl::GetExtendedStyle() const
{
    auto* t = As<QTreeWidget>(this);
    return t ? static_cast<DWORD>(t->property("vynExStyle").toUInt()) : 0;
}

// Returns the index actually used. An index out of range appends: with 2 columns, asking for 9
// gives 2.
int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return -1;
    const int count = t->columnCount();
    if (column < 0 || column > count) column = count;
    // Headings are collected, extended and set again as a whole, which moves the later ones one
    // place right.
    QStringList labels;
    for (int i = 0; i < count; ++i)
        labels << t->headerItem()->text(i);
    labels.insert(column, ToQString(heading));
    t->setColumnCount(count + 1);
    t->setHeaderLabels(labels);
    const Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                                : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
    t->headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
    // Header alignment does not reach the cells, so it is also stored per column for SetItemText
    // to apply.
    t->setProperty(("vynAlign" + std::to_string(column)).c_str(), static_cast<int>(align));
    if (width >= 0) t->setColumnWidth(column, width);
    return column;
}

BOOL CListCtrl::DeleteColumn(int column)
{
    auto* t = As<QTreeWidget>(this);
    if (!t || column < 0 || column >= t->columnCount()) return FALSE;
    QStringList labels;
    for (int i = 0; i < t->columnCount(); ++i) {
        if (i != column) labels << t->headerItem()->text(i);
    }
    // Cell text moves left before the column count shrinks. Deleting column 1 of 4 copies 2 to 1
    // and 3 to 2, then the last column is dropped. Only text moves; check state and row data stay
    // in column 0.
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = t->topLevelItem(i);
        for (int c = column; c + 1 < t->columnCount(); ++c)
            it->setText(c, it->text(c + 1));
    }
    t->setColumnCount(t->columnCount() - 1);
    t->setHeaderLabels(labels);
    return TRUE;
}

int CListCtrl::GetColumnCount() const
{
    auto* t = As<QTreeWidget>(this);
    return t ? t->columnCount() : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int width)
{
    auto* t = As<QTreeWidget>(this);
    if (!t || column < 0 || column >= t->columnCount()) return FALSE;
    t->setColumnWidth(column, width);
    return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const
{
    auto* t = As<QTreeWidget>(this);
    return t && column >= 0 && column < t->columnCount() ? t->columnWidth(column) : 0;
}

// Returns the row's final index; a negative or too large index appends.
int CListCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return -1;
    if (item < 0 || item > t->topLevelItemCount()) item = t->topLevelItemCount();
    const QSignalBlocker block(t);
    auto* row = new QTreeWidgetItem;
    row->setText(0, ToQString(text));
    // Qt makes new items user-checkable by default, so the flag is cleared and given back only
    // under LVS_EX_CHECKBOXES.
    row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
    if (GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
    }
    // The tree owns the row from here on.
    t->insertTopLevelItem(item, row);
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    QTreeWidgetItem* row = Row(this, item);
    auto* t = As<QTreeWidget>(this);
    // A non-null row implies a tree, so t needs no null test of its own.
    if (!row || subItem < 0 || subItem >= t->columnCount()) return FALSE;
    const QSignalBlocker block(t);
    row->setText(subItem, ToQString(text));
    const QVariant align = t->property(("vynAlign" + std::to_string(subItem)).c_str());
    if (align.isValid()) row->setTextAlignment(subItem, static_cast<Qt::Alignment>(align.toInt()) | Qt::AlignVCenter);
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    QTreeWidgetItem* row = Row(this, item);
    return row ? FromQString(row->text(subItem)) : CString();
}

BOOL CListCtrl::DeleteItem(int item)
{
    QTreeWidgetItem* row = Row(this, item);
    if (!row) return FALSE;
    const QSignalBlocker block(As<QTreeWidget>(this));
    // Deleting a QTreeWidgetItem also removes it from its tree, and later rows move up by one.
    delete row;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return FALSE;
    const QSignalBlocker block(t);
    t->clear();
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    auto* t = As<QTreeWidget>(this);
    return t ? t->topLevelItemCount() : 0;
}

// The value stored here is what SortItems passes to its compare function and what LVN_ITEMCHANGED
// carries in lParam.
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    QTreeWidgetItem* row = Row(this, item);
    if (!row) return FALSE;
    const QSignalBlocker block(As<QTreeWidget>(this));
    row->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

// Returns 0 for a bad index and also for a row whose data was never set.
DWORD_PTR CListCtrl::GetItemData(int item) const
{
    QTreeWidgetItem* row = Row(this, item);
    return row ? static_cast<DWORD_PTR>(row->data(0, kDataRole).toULongLong()) : 0;
}

BOOL CListCtrl::SetCheck(int item, BOOL check)
{
    QTreeWidgetItem* row = Row(this, item);
    if (!row) return FALSE;
    row->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);  // reported as LVN_ITEMCHANGED
    return TRUE;
}

BOOL CListCtrl::GetCheck(int item) const
{
    QTreeWidgetItem* row = Row(this, item);
    return row && row->checkState(0) == Qt::Checked ? TRUE : FALSE;
}

// The mask picks which parts to change and state gives their new values. A negative item means all
// rows, and on an empty list that succeeds without doing anything.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return FALSE;
    const int first = item < 0 ? 0 : item;
    const int last = item < 0 ? t->topLevelItemCount() - 1 : item;
    for (int i = first; i <= last; ++i) {
        QTreeWidgetItem* row = Row(this, i);
        if (!row) return FALSE;
        if (mask & LVIS_SELECTED) row->setSelected((state & LVIS_SELECTED) != 0);
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
            // NoUpdate moves the focus without touching the selection, which plain setCurrentItem
            // would change.
            t->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
        if (mask & LVIS_STATEIMAGEMASK)
            row->setCheckState(0, (state & LVIS_STATEIMAGEMASK) == LVIS_CHECKED ? Qt::Checked : Qt::Unchecked);
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const
{
    QTreeWidgetItem* row = Row(this, item);
    if (!row) return 0;
    UINT state = 0;
    if (row->isSelected()) state |= LVIS_SELECTED;
    if (As<QTreeWidget>(this)->currentItem() == row) state |= LVIS_FOCUSED;
    // A selected, focused, unchecked row gives 0x2 | 0x1 | 0x1000 = 0x1003; a mask of
    // LVIS_SELECTED cuts that to 0x2.
    state |= row->checkState(0) == Qt::Checked ? LVIS_CHECKED : LVIS_UNCHECKED;
    return state & mask;
}

// The search begins after start, so -1 includes row 0. Without LVNI_SELECTED the next row matches
// whatever its state. Returns -1 when none is left.
int CListCtrl::GetNextItem(int start, int flags) const
{
    const int n = GetItemCount();
    for (int i = start + 1; i < n; ++i) {
        if (!(flags & LVNI_SELECTED) || (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)) return i;
    }
    return -1;
}

int CListCtrl::GetSelectedCount() const
{
    auto* t = As<QTreeWidget>(this);
    // selectedItems lists a row once although its selection spans several columns, so this counts
    // rows.
    return t ? static_cast<int>(t->selectedItems().size()) : 0;
}

// Positions are the item index plus one, so that 0 means "no more".
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(first + 1));
}

// Returns the row pos stands for and moves pos to the next selected one. With rows 2 and 5
// selected, pos 3 returns 2 and becomes 6; the next call returns 5 and sets pos to null. Test pos
// for null before calling, since null yields -1 and restarts the search at row 0.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    const int item = static_cast<int>(reinterpret_cast<std::intptr_t>(pos)) - 1;
    const int next = GetNextItem(item, LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(next + 1));
    return item;
}

BOOL CListCtrl::EnsureVisible(int item, BOOL)
{
    QTreeWidgetItem* row = Row(this, item);
    if (!row) return FALSE;
    As<QTreeWidget>(this)->scrollToItem(row);
    return TRUE;
}

// Orders rows by their item data, not their text: compare receives the two data values and
// sortData, and a negative result puts the first row ahead.
BOOL CListCtrl::SortItems(CompareFn compare, DWORD_PTR sortData)
{
    auto* t = As<QTreeWidget>(this);
    if (!t || !compare) return FALSE;
    const QSignalBlocker block(t);
    QList<QTreeWidgetItem*> rows;
    // Taking rows out hands their ownership to this list until addTopLevelItems returns it. The
    // control is empty while sorting, so a compare function cannot look rows up by index.
    while (t->topLevelItemCount())
        rows << t->takeTopLevelItem(0);
    // The stable sort keeps rows that compare equal in their earlier order.
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(static_cast<LPARAM>(a->data(0, kDataRole).toULongLong()),
                       static_cast<LPARAM>(b->data(0, kDataRole).toULongLong()), static_cast<LPARAM>(sortData)) < 0;
    });
    t->addTopLevelItems(rows);
    return TRUE;
}
