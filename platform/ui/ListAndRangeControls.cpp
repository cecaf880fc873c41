// Lists, trees, ranges, tabs, links and tips.
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>

#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

namespace {
// Item data sits in this role on column 0 of lists, combo boxes and trees alike. Being past
// Qt::UserRole, it does not collide with the roles the toolkit uses for text or check state.
constexpr int kDataRole = Qt::UserRole + 1;
}

// ---- CItemListWnd: combo and list boxes ------------------------------------------------------
namespace {
// Both toolkit widgets keep their items as the rows of a one-column list model.
QAbstractItemModel* ItemsOf(const CWnd* box)
{
    // A combo box is not itself an item view, so it has to be asked separately. A null result
    // means the control has no matching widget, and callers turn it into CB_ERR or do nothing.
    if (auto* combo = As<QComboBox>(box)) return combo->model();
    if (auto* view = As<QAbstractItemView>(box)) return view->model();
    return nullptr;
}

// Rejects a null model as well as a bad index, so callers can test both with one call and then use
// the pointer directly.
bool HasRow(const QAbstractItemModel* items, int index) { return items && index >= 0 && index < items->rowCount(); }

QString RowText(const QAbstractItemModel* items, int row)
{
    return items->index(row, 0).data(Qt::DisplayRole).toString();
}
}  // namespace

// Without the sort style the text goes to the end. With it, the loop walks past rows that compare
// less or equal, so a duplicate lands after its equals. Adding "Orange" to "Apple", "pear" steps
// over "Apple", stops at "pear" and inserts at 1. The search relies on the rows already being in
// that case-insensitive order.
int CItemListWnd::AddString(LPCTSTR text)
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!items) return CB_ERR;
    int index = items->rowCount();
    if (Impl().style & m_sortStyle) {
        const QString t = ToQString(text);
        index = 0;
        while (index < items->rowCount() && QString::compare(RowText(items, index), t, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    return InsertString(index, text);
}

// Places the text exactly where asked and does not look at the sort style. A negative index or one
// past the end appends, and the index really used is returned.
int CItemListWnd::InsertString(int index, LPCTSTR text)
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!items) return CB_ERR;
    if (index < 0 || index > items->rowCount()) index = items->rowCount();
    // Adding a row can move the toolkit's current index, which must not reach the parent as a
    // user's choice. The blocker covers the InsertItem of the combo or list box, so those methods
    // do no blocking of their own.
    const QSignalBlocker block(WidgetOf(this));
    InsertItem(index, text);
    return index;
}

// Returns how many rows remain. An unsigned index too large for int turns negative in the cast and
// is then refused by HasRow.
int CItemListWnd::DeleteString(UINT index)
{
    QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, static_cast<int>(index))) return CB_ERR;
    const QSignalBlocker block(WidgetOf(this));
    items->removeRow(static_cast<int>(index));
    return items->rowCount();
}

void CItemListWnd::ResetContent()
{
    if (QAbstractItemModel* items = ItemsOf(this)) {
        const QSignalBlocker block(WidgetOf(this));
        items->removeRows(0, items->rowCount());
    }
}

int CItemListWnd::GetCount() const
{
    const QAbstractItemModel* items = ItemsOf(this);
    return items ? items->rowCount() : CB_ERR;
}

// Returns the text length, so an empty item gives 0 and a bad index gives CB_ERR. On failure the
// caller's string is left untouched.
int CItemListWnd::GetItemText(int index, CString& text) const
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, index)) return CB_ERR;
    text = FromQString(RowText(items, index));
    return text.GetLength();
}

int CItemListWnd::SetItemData(int index, DWORD_PTR data)
{
    QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, index)) return CB_ERR;
    items->setData(items->index(index, 0), QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}

// A row whose data was never set reads as 0. A bad index gives CB_ERR cast to the unsigned type,
// so a caller that stores that same value as data cannot tell the two apart.
DWORD_PTR CItemListWnd::GetItemData(int index) const
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, index)) return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(items->index(index, 0).data(kDataRole).toULongLong());
}

int CItemListWnd::FindStringExact(int startAfter, LPCTSTR text) const { return FindItem(startAfter, text, true); }

// Searches the rows after startAfter, wraps round to the top and looks at startAfter itself last.
// Case is ignored; wholeText chooses between an equal text and a matching beginning.
int CItemListWnd::FindItem(int startAfter, LPCTSTR text, bool wholeText) const
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!items) return CB_ERR;
    const QString t = ToQString(text);
    const int n = items->rowCount();
    for (int k = 1; k <= n; ++k) {
        // Adding n keeps the sum from going negative when startAfter is -1. With four rows, -1
        // gives (-1 + 1 + 4) % 4 = 0 for the first step, and 3 gives (3 + 1 + 4) % 4 = 0, the wrap
        // to the top. An empty box never gets here, so there is no division by zero.
        const int i = (startAfter + k + n) % n;
        const QString itemText = RowText(items, i);
        if (wholeText ? QString::compare(itemText, t, Qt::CaseInsensitive) == 0
                      : itemText.startsWith(t, Qt::CaseInsensitive))
            return i;
    }
    return CB_ERR;
}

// ---- CComboBox --------------------------------------------------------------------------------
BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void* CComboBox::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    auto* combo = new QComboBox(static_cast<QWidget*>(parentWidget));
    // The low two bits hold the kind of combo box as a number, not as separate flags. They must be
    // compared as a whole, because the plain drop-down list sets both bits and would pass a test
    // for CBS_DROPDOWN alone.
    combo->setEditable((style & 0x3) == CBS_DROPDOWN || (style & 0x3) == CBS_SIMPLE);
    // By default the toolkit adds typed text to the list when Enter is pressed in an editable box.
    // Here the list changes only through the program's own calls.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The user's choices only: the program's SetCurSel notifies nothing, as the system does.
    QObject::connect(combo, &QComboBox::activated, combo, [this] { NotifyParent(this, CBN_SELCHANGE); });
    if (combo->isEditable()) {
        // textEdited fires for typing but not for text set by code, so SetCurSel and InsertItem
        // can rewrite the edit field without sending CBN_EDITCHANGE.
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                         [this] { NotifyParent(this, CBN_EDITCHANGE); });
    }
    return combo;
}

// Called from InsertString, which has already found the model and blocked the signals; that is why
// the widget pointer is not tested here.
void CComboBox::InsertItem(int index, LPCTSTR text)
{
    auto* c = As<QComboBox>(this);
    // Both the text and the index are saved before the insertion, since the toolkit may select the
    // first item put into an empty box and overwrite the edit field with it.
    const QString keep = c->isEditable() ? c->currentText() : QString();
    const int current = c->currentIndex();
    c->insertItem(index, ToQString(text));
    // A new item is not a selection: the box keeps what it showed.
    if (current < 0) c->setCurrentIndex(-1);
    // This has to come last: setting the index to -1 clears the edit field, so the saved text
    // would be lost if it were put back earlier.
    if (c->isEditable()) c->setEditText(keep);
}

int CComboBox::GetCurSel() const
{
    auto* c = As<QComboBox>(this);
    if (!c) return CB_ERR;
    // Once the user has typed something other than the chosen item's text, that item no longer
    // counts as selected, although the toolkit still remembers its index.
    if (c->isEditable() && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex())) return CB_ERR;
    return c->currentIndex();
}

// Selects silently. An index out of range, such as -1, clears the selection and the edit text and
// returns CB_ERR, so that result is also what a deliberate clear gives.
int CComboBox::SetCurSel(int index)
{
    auto* c = As<QComboBox>(this);
    if (!c) return CB_ERR;
    const QSignalBlocker block(c);
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        if (c->isEditable()) c->setEditText(QString());
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

int CComboBox::GetLBTextLen(int index) const
{
    CString text;
    return GetLBText(index, text);
}

// Finds the next item that begins with the text, then selects it through SetCurSel, so the parent
// is not notified. When nothing matches, the present selection stays.
int CComboBox::SelectString(int startAfter, LPCTSTR text)
{
    const int found = FindItem(startAfter, text, false);
    return found == CB_ERR ? CB_ERR : SetCurSel(found);
}

BOOL CComboBox::LimitText(int maxChars)
{
    auto* c = As<QComboBox>(this);
    // A box without an edit field has no line edit to limit, and the call then reports FALSE.
    if (!c || !c->lineEdit()) return FALSE;
    // Zero or less means no particular limit, which here is 32767, the line edit's own default.
    c->lineEdit()->setMaxLength(maxChars <= 0 ? 32767 : maxChars);
    return TRUE;
}

void CComboBox::ShowDropDown(BOOL show)
{
    if (auto* c = As<QComboBox>(this)) {
        if (show)
            c->showPopup();
        else
            c->hidePopup();
    }
}

// ---- CListBox ---------------------------------------------------------------------------------
BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void* CListBox::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    auto* list = new QListWidget(static_cast<QWidget*>(parentWidget));
    // LBS_MULTIPLESEL is tested first and wins when both selection styles are given. With neither,
    // one row at a time can be selected.
    list->setSelectionMode((style & LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                           : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    // Without LBS_NOTIFY nothing is connected, so the parent hears of neither selection changes
    // nor double clicks.
    if (style & LBS_NOTIFY) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] { NotifyParent(this, LBN_SELCHANGE); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] { NotifyParent(this, LBN_DBLCLK); });
    }
    return list;
}

void CListBox::InsertItem(int index, LPCTSTR text) { As<QListWidget>(this)->insertItem(index, ToQString(text)); }

int CListBox::GetCurSel() const
{
    auto* l = As<QListWidget>(this);
    if (!l) return LB_ERR;
    // Asks for the selected rows, not the current one, because the toolkit's current row is the
    // one with the focus and may be unselected.
    const auto selected = l->selectedItems();
    return selected.isEmpty() ? LB_ERR : l->row(selected.front());
}

int CListBox::SetCurSel(int index)
{
    auto* l = As<QListWidget>(this);
    if (!l) return LB_ERR;
    const QSignalBlocker block(l);
    // The old selection goes before the index is checked, so an index out of range, such as -1,
    // leaves nothing selected and returns LB_ERR.
    l->clearSelection();
    if (index < 0 || index >= l->count()) return LB_ERR;
    l->setCurrentRow(index);
    // Selects the row outright, so the result does not depend on what setCurrentRow does to the
    // selection in the multiple-selection modes.
    l->item(index)->setSelected(true);
    return index;
}

int CListBox::GetSel(int index) const
{
    auto* l = As<QListWidget>(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}

// Index -1 applies the change to the whole list. Other rows keep their state when one index is
// given, and the parent is not notified because the signals are blocked.
int CListBox::SetSel(int index, BOOL select)
{
    auto* l = As<QListWidget>(this);
    if (!l) return LB_ERR;
    const QSignalBlocker block(l);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(select);
        return 0;
    }
    if (index < 0 || index >= l->count()) return LB_ERR;
    l->item(index)->setSelected(select);
    return 0;
}

int CListBox::GetSelCount() const
{
    auto* l = As<QListWidget>(this);
    return l ? static_cast<int>(l->selectedItems().size()) : LB_ERR;
}

// ---- CListCtrl (report style) -----------------------------------------------------------------
namespace {

// Gives null for a missing widget as well as for a bad index. A non-null row therefore proves that
// the widget exists, which callers use when they fetch the tree again without testing it.
QTreeWidgetItem* Row(const CListCtrl* list, int item)
{
    auto* t = As<QTreeWidget>(list);
    return t && item >= 0 && item < t->topLevelItemCount() ? t->topLevelItem(item) : nullptr;
}

// Remembers each row's selection and check so that changes can be reported per item.
struct ListState {
    std::vector<std::pair<bool, bool>> rows;  // selected, checked
};

// Reads the rows in display order, so a position in the vector is the item index later sent to the
// parent. A row without a check box counts as unchecked.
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

void* CListCtrl::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    auto* t = new QTreeWidget(static_cast<QWidget*>(parentWidget));
    // The report view is a tree widget used flat: each item is a top-level row, with no expander
    // drawn and nothing to open.
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    t->setUniformRowHeights(true);
    // The widget would otherwise start with a column of its own. Starting at zero makes the first
    // InsertColumn call create column 0.
    t->setColumnCount(0);
    t->setHeaderLabels({});
    t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                : QAbstractItemView::ExtendedSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Held by a shared pointer because the report closure is copied into two connections, and both
    // copies must compare against the same last snapshot.
    auto state = std::make_shared<ListState>();
    // The toolkit says only that something changed, so this compares a fresh snapshot with the
    // last one and sends LVN_ITEMCHANGED for the rows that differ. Selecting row 2 after row 0
    // gives two notices: row 0 loses LVIS_SELECTED and row 2 gains it.
    auto report = [this, t, state] {
        const ListState now = Snapshot(t);
        // The shared state is replaced before the parent is told. A handler that changes the
        // selection re-enters this closure, and the nested run then compares with the new state
        // and does not report the same changes twice.
        const ListState before = *state;
        *state = now;
        for (size_t i = 0; i < now.rows.size(); ++i) {
            // Rows past the end of the old snapshot count as unselected and unchecked, so a newly
            // added row is not reported until it differs from that.
            const auto old = i < before.rows.size() ? before.rows[i] : std::make_pair(false, false);
            if (old == now.rows[i]) continue;
            NMLISTVIEW nm;
            nm.iItem = static_cast<int>(i);
            nm.uChanged = LVIF_STATE;
            nm.uOldState = (old.first ? LVIS_SELECTED : 0) | (old.second ? LVIS_CHECKED : LVIS_UNCHECKED);
            nm.uNewState =
                (now.rows[i].first ? LVIS_SELECTED : 0) | (now.rows[i].second ? LVIS_CHECKED : LVIS_UNCHECKED);
            nm.lParam = static_cast<LPARAM>(t->topLevelItem(static_cast<int>(i))->data(0, kDataRole).toULongLong());
            NotifyParentRecord(this, LVN_ITEMCHANGED, nm);
            // The parent may destroy the control while handling the notice. The handle is then
            // gone and the loop must not go on to touch the widget.
            if (!m_hWnd) return;
        }
    };
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, report);
    // This signal also fires for changes to text or data. The comparison in the closure drops
    // those, since neither the selection nor the check differs.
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
        NMLISTVIEW nm;
        nm.iSubItem = column;
        NotifyParentRecord(this, LVN_COLUMNCLICK, nm);
    });
    t->setProperty("vynExStyle", 0);
    return t;
}

// Replaces the whole extended style and returns the previous one. The value lives as a property on
// the widget, where InsertItem reads it to decide whether a new row gets a check box.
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
            // A row shows a box once it has any check state. Rows that already have one keep it,
            // so setting the style again does not clear the user's checks.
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

// Inserts a heading and returns the index used; a column out of range goes to the end, and a
// negative width leaves the toolkit's own width in place.
int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return -1;
    const int count = t->columnCount();
    if (column < 0 || column > count) column = count;
    // The widget can only take the full list of headings, so they are collected, changed and set
    // again. With "A", "B" and a new "C" at 1, the list becomes "A", "C", "B".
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
    // The header item carries the alignment of the heading alone. The property keeps it under the
    // column number so that SetItemText can give the cells the same alignment.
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
    // The widget can only drop its last column, so the texts to the right move one place left
    // first. Deleting column 1 of 3 copies cell 2 into cell 1, and then the count falls to 2.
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

// Adds a row with its text in column 0; a bad index appends. Signals are blocked, so no
// LVN_ITEMCHANGED is sent for the insertion.
int CListCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return -1;
    if (item < 0 || item > t->topLevelItemCount()) item = t->topLevelItemCount();
    const QSignalBlocker block(t);
    auto* row = new QTreeWidgetItem;
    row->setText(0, ToQString(text));
    // Toolkit items are user-checkable from the start. The flag is taken off here and given back
    // only under LVS_EX_CHECKBOXES, together with the check state that makes the box appear.
    row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
    if (GetExtendedStyle() & LVS_EX_CHECKBOXES) {
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
    }
    t->insertTopLevelItem(item, row);
    return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    QTreeWidgetItem* row = Row(this, item);
    auto* t = As<QTreeWidget>(this);
    if (!row || subItem < 0 || subItem >= t->columnCount()) return FALSE;
    const QSignalBlocker block(t);
    row->setText(subItem, ToQString(text));
    const QVariant align = t->property(("vynAlign" + std::to_string(subItem)).c_str());
    // The alignment was saved by InsertColumn. It is applied when a text is set, because a cell
    // does not take it from its heading.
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
    // Deleting the item also takes it out of the tree, so no separate removal call is needed. The
    // rows below move up by one index.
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

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    QTreeWidgetItem* row = Row(this, item);
    if (!row) return FALSE;
    // Data is stored in the item, and a change there raises itemChanged. Blocking it spares a
    // needless snapshot of the whole list.
    const QSignalBlocker block(As<QTreeWidget>(this));
    row->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    QTreeWidgetItem* row = Row(this, item);
    return row ? static_cast<DWORD_PTR>(row->data(0, kDataRole).toULongLong()) : 0;
}

// Signals are left unblocked on purpose, unlike in SetItemText: the change runs through
// itemChanged into the report closure. Setting the state a row already has sends nothing.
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

// A negative item means the whole list, which succeeds even when it is empty. Only the parts named
// in mask are touched, and since signals are not blocked, changes of selection and check reach the
// parent as LVN_ITEMCHANGED.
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
        // Focus can be given but not taken away: a mask with LVIS_FOCUSED and a clear state bit
        // does nothing.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
            // NoUpdate moves the focus alone. Without it, making the row current would also change
            // the selection.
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
    // The check is one of two state values, not a single bit, so one of them is always put in
    // before the mask is applied. A row without a check box reads as unchecked.
    state |= row->checkState(0) == Qt::Checked ? LVIS_CHECKED : LVIS_UNCHECKED;
    return state & mask;
}

// Looks strictly after start, so -1 begins at row 0. With LVNI_SELECTED the next selected row is
// returned, otherwise simply the next row; other flags have no effect. The end of the list gives
// -1.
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
    return t ? static_cast<int>(t->selectedItems().size()) : 0;
}

// Positions are the item index plus one, so that 0 means "no more".
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<std::intptr_t>(first + 1));
}

// Returns the row in pos and moves pos on to the next selected one. With rows 0 and 4 selected,
// pos goes from 1 to 5 and then to null, while the calls return 0 and 4. Stop at null. The
// position is a plain index, so inserting or deleting rows during the walk makes it mean another
// row.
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

// Sorts by the item data of two rows, not by their text or index, using the caller's function; a
// negative result puts the first row ahead. Rows that compare equal keep their order.
BOOL CListCtrl::SortItems(CompareFn compare, DWORD_PTR sortData)
{
    auto* t = As<QTreeWidget>(this);
    if (!t || !compare) return FALSE;
    const QSignalBlocker block(t);
    // The rows are held here, outside the widget, while they are sorted. The compare function must
    // not query the list, which is empty until the rows are added back.
    QList<QTreeWidgetItem*> rows;
    while (t->topLevelItemCount())
        rows << t->takeTopLevelItem(0);
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(static_cast<LPARAM>(a->data(0, kDataRole).toULongLong()),
                       static_cast<LPARAM>(b->data(0, kDataRole).toULongLong()), static_cast<LPARAM>(sortData)) < 0;
    });
    t->addTopLevelItems(rows);
    return TRUE;
}

// ---- CTreeCtrl --------------------------------------------------------------------------------
namespace {
// A tree handle is simply the address of the toolkit's item. It stays valid while the item exists,
// so handles to a deleted item and to its descendants must be dropped.
QTreeWidgetItem* Item(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM Handle(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
// These handles are marker values and not addresses of items. They have to be ruled out before
// Item is applied, because following one would read invalid memory.
bool IsSpecial(HTREEITEM h) { return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == nullptr; }
}  // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void* CTreeCtrl::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    auto* t = new QTreeWidget(static_cast<QWidget*>(parentWidget));
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    t->setProperty("vynCheckboxes", (style & TVS_CHECKBOXES) != 0);
    // Fires for the user and for SelectItem alike, so the parent hears of both. Either side may be
    // null, at the first selection or when it is cleared, and then carries a null handle and data
    // 0.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        NMTREEVIEW nm;
        nm.action = TVC_UNKNOWN;
        nm.itemOld.hItem = Handle(before);
        nm.itemOld.lParam = before ? static_cast<LPARAM>(before->data(0, kDataRole).toULongLong()) : 0;
        nm.itemNew.hItem = Handle(now);
        nm.itemNew.lParam = now ? static_cast<LPARAM>(now->data(0, kDataRole).toULongLong()) : 0;
        NotifyParentRecord(this, TVN_SELCHANGED, nm);
    });
    // Shared by the two signals below, which differ only in the action code. Expand and collapse
    // by the program go through the same signals.
    auto expanded = [this](QTreeWidgetItem* item, UINT action) {
        NMTREEVIEW nm;
        nm.action = action;
        nm.itemNew.hItem = Handle(item);
        nm.itemNew.lParam = static_cast<LPARAM>(item->data(0, kDataRole).toULongLong());
        NotifyParentRecord(this, TVN_ITEMEXPANDED, nm);
    };
    QObject::connect(t, &QTreeWidget::itemExpanded, t,
                     [expanded](QTreeWidgetItem* item) { expanded(item, TVE_EXPAND); });
    QObject::connect(t, &QTreeWidget::itemCollapsed, t,
                     [expanded](QTreeWidgetItem* item) { expanded(item, TVE_COLLAPSE); });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [this] {
        NMHDR nm;
        NotifyParentRecord(this, NM_DBLCLK, nm);
    });
    return t;
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(text));
    // The check state is set before the item joins the tree, so the box is there from the start
    // and no change signal is raised.
    if (t->property("vynCheckboxes").toBool()) item->setCheckState(0, Qt::Unchecked);
    const QSignalBlocker block(t);
    // TVI_ROOT and null both mean the top level, which the toolkit handles through the widget and
    // not through a parent item. That is why the count, the search and the insertion each have two
    // forms.
    QTreeWidgetItem* p = IsSpecial(parent) ? nullptr : Item(parent);
    const int count = p ? p->childCount() : t->topLevelItemCount();
    int index = count;
    if (after == TVI_FIRST)
        index = 0;
    else if (!IsSpecial(after)) {
        // The new item goes right behind the given sibling: after B in A, B, C the position is 1 +
        // 1 = 2. If the handle is not a child of this parent, the search gives -1 and the item
        // goes to the end, as with TVI_LAST.
        const int at = p ? p->indexOfChild(Item(after)) : t->indexOfTopLevelItem(Item(after));
        if (at >= 0) index = at + 1;
    }
    if (p)
        p->insertChild(index, item);
    else
        t->insertTopLevelItem(index, item);
    return Handle(item);
}

// Deleting an item removes its whole branch, and TVI_ROOT empties the tree. Signals are not
// blocked, so removing the selected item can send TVN_SELCHANGED to the parent.
BOOL CTreeCtrl::DeleteItem(HTREEITEM item)
{
    if (item == TVI_ROOT) return DeleteAllItems();
    if (IsSpecial(item)) return FALSE;
    delete Item(item);
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return FALSE;
    t->clear();
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    return IsSpecial(item) ? CString() : FromQString(Item(item)->text(0));
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text)
{
    if (IsSpecial(item)) return FALSE;
    Item(item)->setText(0, ToQString(text));
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data)
{
    if (IsSpecial(item)) return FALSE;
    Item(item)->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    return IsSpecial(item) ? 0 : static_cast<DWORD_PTR>(Item(item)->data(0, kDataRole).toULongLong());
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code)
{
    if (IsSpecial(item)) return FALSE;
    QTreeWidgetItem* it = Item(item);
    // A toggle looks at the present state. A code other than TVE_EXPAND or TVE_TOGGLE collapses
    // the item, not just TVE_COLLAPSE.
    const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !it->isExpanded());
    it->setExpanded(expand);
    return TRUE;
}

BOOL CTreeCtrl::IsExpanded(HTREEITEM item) const { return !IsSpecial(item) && Item(item)->isExpanded(); }

BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return FALSE;
    // A null or marker handle clears the selection. The parent is notified in both cases if the
    // current item really changes.
    if (IsSpecial(item))
        t->setCurrentItem(nullptr);
    else
        t->setCurrentItem(Item(item));
    return TRUE;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    auto* t = As<QTreeWidget>(this);
    return t ? Handle(t->currentItem()) : nullptr;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    auto* t = As<QTreeWidget>(this);
    return t && t->topLevelItemCount() ? Handle(t->topLevelItem(0)) : nullptr;
}

// TVI_ROOT and null ask for the first top-level item, so a walk over the whole tree can start here
// without calling GetRootItem.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (item == TVI_ROOT || item == nullptr) return GetRootItem();
    QTreeWidgetItem* it = Item(item);
    return it->childCount() ? Handle(it->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    if (IsSpecial(item)) return nullptr;
    QTreeWidgetItem* it = Item(item);
    auto* t = As<QTreeWidget>(this);
    // The toolkit reports no parent for a top-level item, so its siblings must be looked up in the
    // widget itself. GetPrevSiblingItem splits the same way.
    if (QTreeWidgetItem* p = it->parent()) {
        const int i = p->indexOfChild(it);
        return i + 1 < p->childCount() ? Handle(p->child(i + 1)) : nullptr;
    }
    const int i = t->indexOfTopLevelItem(it);
    return i + 1 < t->topLevelItemCount() ? Handle(t->topLevelItem(i + 1)) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const
{
    if (IsSpecial(item)) return nullptr;
    QTreeWidgetItem* it = Item(item);
    auto* t = As<QTreeWidget>(this);
    if (QTreeWidgetItem* p = it->parent()) {
        const int i = p->indexOfChild(it);
        return i > 0 ? Handle(p->child(i - 1)) : nullptr;
    }
    const int i = t->indexOfTopLevelItem(it);
    return i > 0 ? Handle(t->topLevelItem(i - 1)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    return IsSpecial(item) ? nullptr : Handle(Item(item)->parent());
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const
{
    switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(item);
    case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
    case TVGN_PARENT: return GetParentItem(item);
    case TVGN_CHILD: return GetChildItem(item);
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
    }
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const { return !IsSpecial(item) && Item(item)->childCount() > 0; }

UINT CTreeCtrl::GetCount() const
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return 0;
    UINT count = 0;
    // The iterator walks the whole tree, so nested items count too, even inside collapsed
    // branches.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        ++count;
    return count;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check)
{
    if (IsSpecial(item)) return FALSE;
    Item(item)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const { return !IsSpecial(item) && Item(item)->checkState(0) == Qt::Checked; }

// Gives the row's rectangle in the control's own coordinates. An item inside a collapsed branch
// has no valid rectangle, and the call then returns FALSE and leaves rect alone.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL) const
{
    auto* t = As<QTreeWidget>(this);
    if (!t || IsSpecial(item) || !rect) return FALSE;
    // The toolkit measures from the viewport, which may start inside the frame, so its position is
    // added. With the viewport at (1, 1), a row at (0, 20) is reported at (1, 21). HitTest
    // subtracts the same offset.
    const QRect r = t->visualItemRect(Item(item));
    if (!r.isValid()) return FALSE;
    *rect = FromQRect(r.translated(t->viewport()->pos()));
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const
{
    auto* t = As<QTreeWidget>(this);
    if (flags) *flags = 0;
    if (!t) return nullptr;
    QTreeWidgetItem* item = t->itemAt(QPoint(point.x, point.y) - t->viewport()->pos());
    constexpr UINT kOnItem = 0x0046;  // TVHT_ONITEM
    // A hit sets the complete TVHT_ONITEM mask and does not tell icon, label or state image apart.
    // A miss leaves the flags at 0 and returns null.
    if (item && flags) *flags = kOnItem;
    return Handle(item);
}

// ---- CProgressCtrl ----------------------------------------------------------------------------
BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void* CProgressCtrl::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    auto* bar = new QProgressBar(static_cast<QWidget*>(parentWidget));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setOrientation((style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    return bar;
}

void CProgressCtrl::SetRange32(int lower, int upper)
{
    // An upper end below the lower one is raised to it, giving an empty range and not a reversed
    // one.
    if (auto* b = As<QProgressBar>(this)) b->setRange(lower, std::max(lower, upper));
}

int CProgressCtrl::SetPos(int pos)
{
    auto* b = As<QProgressBar>(this);
    if (!b) return 0;
    const int old = b->value();
    // The toolkit ignores a value outside the range, so without the clamp the bar would stay where
    // it was and not go to the nearer end.
    b->setValue(std::clamp(pos, b->minimum(), b->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const
{
    auto* b = As<QProgressBar>(this);
    return b ? b->value() : 0;
}

int CProgressCtrl::SetStep(int step) { return std::exchange(m_step, step); }

int CProgressCtrl::StepIt()
{
    auto* b = As<QProgressBar>(this);
    if (!b) return 0;
    const int old = b->value();
    int next = old + m_step;
    // What goes past the end is carried over to the start. In a range of 0 to 100 with step 10,
    // position 95 gives 105 and becomes 0 + 5 = 5. Reaching exactly 100 does not wrap, so the full
    // bar is shown once.
    if (next > b->maximum()) next = b->minimum() + (next - b->maximum());  // the bar starts over
    b->setValue(next);
    return old;
}

// ---- CSliderCtrl ------------------------------------------------------------------------------
namespace {
// Translates the toolkit's action into the code a scroll message carries. Adding maps to down and
// subtracting to up, because a trackbar's position grows downwards or to the right.
UINT SliderCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return TB_TOP;
    case QAbstractSlider::SliderToMaximum: return TB_BOTTOM;
    case QAbstractSlider::SliderMove: return TB_THUMBTRACK;
    default: return TB_ENDTRACK;
    }
}
}  // namespace

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void* CSliderCtrl::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    const bool vertical = (style & TBS_VERT) != 0;
    auto* slider = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, static_cast<QWidget*>(parentWidget));
    slider->setRange(0, 100);
    slider->setTickPosition((style & TBS_NOTICKS) ? QSlider::NoTicks : QSlider::TicksBelow);
    const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
    // Carries the scroll code from actionTriggered to valueChanged; -1 means that no user action
    // is waiting. It is shared because the two closures are separate copies.
    auto pending = std::make_shared<int>(-1);
    // The position travels in the high word of wParam and so has 16 bits. A parent with a larger
    // range should read it with GetPos, using the control's handle in lParam.
    auto tell = [this, message](UINT code, int pos) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(message, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hWnd));
    };
    // The toolkit raises this before the new value takes effect, so the parent cannot be told yet.
    // For a page step from 40 to 50, this stores TB_PAGEDOWN and the closure below then sends it
    // with 50.
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider,
                     [pending](int action) { *pending = static_cast<int>(SliderCode(action)); });
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [pending, tell](int value) {
        if (*pending < 0) return;  // the program moved it
        const UINT code = static_cast<UINT>(*pending);
        *pending = -1;
        tell(code, value);
    });
    // Letting go of the thumb sends the final position first and the end of tracking second, so a
    // parent that acts only on one of these codes still gets its message.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [slider, tell] {
        tell(TB_THUMBPOSITION, slider->value());
        tell(TB_ENDTRACK, 0);
    });
    return slider;
}

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL)
{
    if (auto* s = As<QSlider>(this)) {
        // Narrowing the range can move the value. The blocker keeps that from being taken for the
        // user's doing, as it does in SetPos.
        const QSignalBlocker block(s);
        s->setRange(minPos, std::max(minPos, maxPos));
    }
}

int CSliderCtrl::GetRangeMin() const
{
    auto* s = As<QSlider>(this);
    return s ? s->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const
{
    auto* s = As<QSlider>(this);
    return s ? s->maximum() : 0;
}

void CSliderCtrl::SetPos(int pos)
{
    if (auto* s = As<QSlider>(this)) {
        const QSignalBlocker block(s);
        s->setValue(pos);
    }
}

int CSliderCtrl::GetPos() const
{
    auto* s = As<QSlider>(this);
    return s ? s->value() : 0;
}

void CSliderCtrl::SetTicFreq(int frequency)
{
    if (auto* s = As<QSlider>(this)) s->setTickInterval(frequency);
}

int CSliderCtrl::SetPageSize(int size)
{
    auto* s = As<QSlider>(this);
    if (!s) return 0;
    const int old = s->pageStep();
    s->setPageStep(size);
    return old;
}

int CSliderCtrl::SetLineSize(int size)
{
    auto* s = As<QSlider>(this);
    if (!s) return 0;
    const int old = s->singleStep();
    s->setSingleStep(size);
    return old;
}

// ---- CSpinButtonCtrl --------------------------------------------------------------------------
BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

// Builds the control from two buttons in a plain widget, as the toolkit has no bare pair of
// arrows. Both lead to Step, which holds the logic for range, wrapping and notification.
void* CSpinButtonCtrl::CreateWidget(DWORD style, DWORD, void* parentWidget)
{
    auto* box = new QWidget(static_cast<QWidget*>(parentWidget));
    const bool horizontal = (style & UDS_HORZ) != 0;
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(box);
    auto* down = new QToolButton(box);
    up->setArrowType(horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(horizontal ? Qt::LeftArrow : Qt::DownArrow);
    up->setObjectName("up");
    down->setObjectName("down");
    // Holding a button repeats its clicked signal, so Step runs again and again and the parent
    // gets a fresh UDN_DELTAPOS for each step.
    up->setAutoRepeat(true);
    down->setAutoRepeat(true);
    // Layout order is left to right or top to bottom. Down comes first when horizontal so that the
    // growing direction points right, and up comes first when vertical.
    if (horizontal) {
        layout->addWidget(down);
        layout->addWidget(up);
    } else {
        layout->addWidget(up);
        layout->addWidget(down);
    }
    QObject::connect(up, &QToolButton::clicked, box, [this] { Step(+1); });
    QObject::connect(down, &QToolButton::clicked, box, [this] { Step(-1); });
    return box;
}

// Keeps both ends as given, even when lower is above upper, because Step reads the direction of
// the arrows from their order. The position is not changed here; SetPos32 fits it to the range
// when next called.
void CSpinButtonCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos32(int pos)
{
    const int old = m_pos;
    // std::clamp needs its limits in rising order, and a reversed range would break that. With a
    // range from 10 to 0, a position of 12 becomes 10.
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if ((Impl().style & UDS_SETBUDDYINT) && m_buddy) {
        CString text;
        // Written as plain digits with no grouping, which is the form GetPos32 can read back.
        text.Format("%d", m_pos);
        if (CWnd* buddy = CWnd::FromHandle(m_buddy)) buddy->SetWindowText(text);
    }
    return old;
}

// Reads the position from the buddy under UDS_SETBUDDYINT, otherwise from m_pos. Unreadable text
// sets error and falls back to the last stored position. The typed number is not stored; m_pos
// changes only in SetPos32.
int CSpinButtonCtrl::GetPos32(BOOL* error) const
{
    if (error) *error = FALSE;
    // A buddy showing the position holds it: what the user typed there counts, as with the system's control.
    CWnd* buddy = (Impl().style & UDS_SETBUDDYINT) ? GetBuddy() : nullptr;
    if (!buddy) return m_pos;
    CString text;
    buddy->GetWindowText(text);
    text.Trim();
    int typed = 0;
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    const auto [end, failure] = std::from_chars(first, last, typed);
    // The whole trimmed text must be a number. Empty text, "12abc" and values too large for int
    // fail; so does "+5", as from_chars takes no plus sign.
    if (first == last || failure != std::errc() || end != last) {
        if (error) *error = TRUE;
        return m_pos;
    }
    // A number outside the range is not an error: 150 in a range of 0 to 100 is returned as 100.
    return std::clamp(typed, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy)
{
    CWnd* old = GetBuddy();
    // The handle is kept, not the object, and looked up again at each use. SetPos32 and GetPos32
    // therefore test for null before they touch the buddy.
    m_buddy = buddy ? buddy->m_hWnd : nullptr;
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle(m_buddy); }

// Runs one click: finds the start position, lets the parent refuse or change the step, applies the
// range, stores the result and sends the scroll message. The order matters, as the parent must
// find the new position already set when the message arrives.
void CSpinButtonCtrl::Step(int delta)
{
    // A range given upside down turns the arrows round, as the system's control does.
    const int direction = m_upper >= m_lower ? delta : -delta;
    NMUPDOWN nm;
    // Starts from what the buddy shows, so a number the user has just typed is counted from there.
    nm.iPos = GetPos32();
    nm.iDelta = direction;
    // The handle is tested too, because the parent may destroy the control while handling the
    // notice.
    if (NotifyParentRecord(this, UDN_DELTAPOS, nm) != 0 || !m_hWnd) return;  // the parent refused
    const int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    // In 64 bits: a 32-bit range may end at the largest int, and the parent may change the step.
    const long long wanted = static_cast<long long>(nm.iPos) + nm.iDelta;
    // Brings the sum into int range first, so the cast keeps its value. The next two lines then
    // replace a result outside the control's own range.
    int next = static_cast<int>(
        std::clamp<long long>(wanted, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // At the end of a range of 0 to 10, one step up wants 11: with UDS_WRAP the position becomes
    // 0, otherwise it stays at 10. A larger overshoot also lands exactly on the far end and
    // carries nothing over.
    if (wanted > hi) next = (Impl().style & UDS_WRAP) ? lo : hi;
    if (wanted < lo) next = (Impl().style & UDS_WRAP) ? hi : lo;
    SetPos32(next);
    const UINT message = (Impl().style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, m_pos), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- CTabCtrl ---------------------------------------------------------------------------------
BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void* CTabCtrl::CreateWidget(DWORD, DWORD, void* parentWidget)
{
    auto* bar = new QTabBar(static_cast<QWidget*>(parentWidget));
    bar->setExpanding(false);
    bar->setDrawBase(true);
    // These two values pass from the click to the change that follows it, and are shared because
    // two closures use them. An index of -1 means that nothing has to be put back.
    auto revertTo = std::make_shared<int>(-1);
    auto byUser = std::make_shared<bool>(false);
    QObject::connect(bar, &QTabBar::tabBarClicked, bar, [this, bar, revertTo, byUser](int index) {
        // A click beside the tabs gives -1, and one on the current tab changes nothing, so in
        // neither case is the parent asked.
        if (index < 0 || index == bar->currentIndex()) return;
        NMHDR nm;
        *byUser = true;
        // TCN_SELCHANGING may refuse: the tab then stays where it is.
        if (NotifyParentRecord(this, TCN_SELCHANGING, nm) != 0) *revertTo = bar->currentIndex();
    });
    // Comes after tabBarClicked, when the toolkit has already switched. If the parent refused a
    // move from tab 0 to tab 2, revertTo is 0: the bar goes back to 0 and no TCN_SELCHANGE is
    // sent.
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this, bar, revertTo, byUser](int) {
        // Read and cleared in one go, so one click accounts for one change at most.
        const bool user = std::exchange(*byUser, false);
        if (*revertTo >= 0) {
            // Going back changes the current tab again; without the blocker this closure would run
            // a second time.
            const QSignalBlocker block(bar);
            bar->setCurrentIndex(std::exchange(*revertTo, -1));
            return;
        }
        if (!user) return;
        NMHDR nm;
        NotifyParentRecord(this, TCN_SELCHANGE, nm);
    });
    return bar;
}

// An index out of range appends the tab. The first tab becomes current by itself, and the blocker
// keeps that from reaching the parent.
int CTabCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* b = As<QTabBar>(this);
    if (!b) return -1;
    const QSignalBlocker block(b);
    return b->insertTab(item, ToQString(text));
}

BOOL CTabCtrl::DeleteItem(int item)
{
    auto* b = As<QTabBar>(this);
    if (!b || item < 0 || item >= b->count()) return FALSE;
    const QSignalBlocker block(b);
    b->removeTab(item);
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems()
{
    auto* b = As<QTabBar>(this);
    if (!b) return FALSE;
    const QSignalBlocker block(b);
    while (b->count())
        b->removeTab(0);
    return TRUE;
}

int CTabCtrl::GetItemCount() const
{
    auto* b = As<QTabBar>(this);
    return b ? b->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    auto* b = As<QTabBar>(this);
    return b ? b->currentIndex() : -1;
}

// Returns the tab that was current before, or -1 for a bad index. Neither TCN_SELCHANGING nor
// TCN_SELCHANGE is sent, so the caller must switch its pages itself.
int CTabCtrl::SetCurSel(int item)
{
    auto* b = As<QTabBar>(this);
    if (!b || item < 0 || item >= b->count()) return -1;
    const int old = b->currentIndex();
    const QSignalBlocker block(b);
    b->setCurrentIndex(item);
    return old;
}

CString CTabCtrl::GetItemText(int item) const
{
    auto* b = As<QTabBar>(this);
    return b ? FromQString(b->tabText(item)) : CString();
}

BOOL CTabCtrl::GetItemRect(int item, LPRECT rect) const
{
    auto* b = As<QTabBar>(this);
    if (!b || !rect || item < 0 || item >= b->count()) return FALSE;
    *rect = FromQRect(b->tabRect(item));
    return TRUE;
}

// Converts between the rectangle of the whole control and the page area below the tabs. With tabs
// 24 high, (0, 0, 200, 100) shrinks to (2, 24, 198, 98), and larger turns that back into the
// first. The two branches must stay exact opposites.
void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) const
{
    auto* b = As<QTabBar>(this);
    if (!b || !rect) return;
    const int tabHeight = b->sizeHint().height();
    constexpr int kBorder = 2;
    if (larger) {
        rect->top -= tabHeight;
        rect->left -= kBorder;
        rect->right += kBorder;
        rect->bottom += kBorder;
    } else {
        rect->top += tabHeight;
        rect->left += kBorder;
        rect->right -= kBorder;
        rect->bottom -= kBorder;
    }
}

// ---- CHyperLink -------------------------------------------------------------------------------
namespace vyn::ui {
namespace {
// Goes through fromUserInput so that an address typed without a scheme still becomes a usable URL.
bool DesktopOpen(const CString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(ToQString(url))); }
UrlOpener g_urlOpener = &DesktopOpen;
}  // namespace
// Returns the previous opener so that a caller can put it back later. Null selects the desktop's
// opener, which keeps the pointer non-null and lets OpenUrl call it without a test.
UrlOpener SetUrlOpener(UrlOpener opener) { return std::exchange(g_urlOpener, opener ? opener : &DesktopOpen); }
bool OpenUrl(const CString& url) { return g_urlOpener(url); }
}  // namespace vyn::ui

BOOL CHyperLink::Create(LPCTSTR text, LPCTSTR url, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // An empty URL is allowed: GetURL then takes the window text, so a link whose label is its own
    // address needs no separate one.
    m_url = url ? url : "";
    return CWnd::Create(nullptr, text, style | WS_CHILD, rect, parent, id);
}

void* CHyperLink::CreateWidget(DWORD, DWORD, void* parentWidget)
{
    auto* label = new QLabel(static_cast<QWidget*>(parentWidget));
    label->setStyleSheet("color: #0000ee; text-decoration: underline;");
    label->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal, so the link listens for the mouse button message itself and
    // handles it fully by returning 0.
    MapMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM) {
        Click();
        return LRESULT(0);
    });
    return label;
}

void CHyperLink::SetURL(LPCTSTR url) { m_url = url ? url : ""; }
CString CHyperLink::GetURL() const
{
    if (!m_url.IsEmpty()) return m_url;
    CString text;
    GetWindowText(text);
    return text;
}

// Opens the address first and then tells the parent, whether or not the opening succeeded.
void CHyperLink::Click()
{
    OpenUrl(GetURL());
    NotifyParent(this, STN_CLICKED);
}

// ---- CToolTipCtrl -----------------------------------------------------------------------------
BOOL CToolTipCtrl::Create(CWnd* owner, DWORD style)
{
    // A hidden window that owns the tools; the tips themselves show as the toolkit's tooltips.
    return CWnd::CreateEx(WS_EX_TOOLWINDOW, nullptr, nullptr, WS_POPUP | style, CRect(0, 0, 1, 1), owner, 0);
}

// Registers a tool under its window and id, replacing an earlier one with the same pair. A null
// rectangle means the whole window.
BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT toolRect, UINT_PTR toolId)
{
    if (!wnd || !wnd->m_hWnd) return FALSE;
    Tool tool;
    tool.hwnd = wnd->m_hWnd;
    tool.id = toolId;
    tool.wholeWindow = toolRect == nullptr;
    if (toolRect) tool.rect = *toolRect;
    // LPSTR_TEXTCALLBACK is a marker and not a string. It must be recognised before the pointer is
    // read as text, and tells TextOf to ask for the text when it is needed.
    tool.callback = text == LPSTR_TEXTCALLBACK;
    if (!tool.callback && text) tool.text = text;
    // Has to come before the widget's tooltip is set below, because removing an old tool clears
    // that tooltip.
    DelTool(wnd, toolId);
    m_tools.push_back(tool);
    // Whole-window tools with fixed texts also show when nobody relays the mouse.
    if (tool.wholeWindow && !tool.callback) {
        if (QWidget* w = WidgetOf(wnd)) w->setToolTip(ToQString(tool.text));
    }
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId)
{
    if (!wnd) return;
    const auto matches = [&](const Tool& t) { return t.hwnd == wnd->m_hWnd && t.id == toolId; };
    // A whole-window tool with a fixed text also left it on the widget: a removed tool shows nothing.
    const bool textOnWidget = std::any_of(m_tools.begin(), m_tools.end(),
                                          [&](const Tool& t) { return matches(t) && t.wholeWindow && !t.callback; });
    std::erase_if(m_tools, matches);
    if (textOnWidget) {
        if (QWidget* w = WidgetOf(wnd)) w->setToolTip(QString());
    }
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR toolId)
{
    for (Tool& t : m_tools) {
        if (wnd && t.hwnd == wnd->m_hWnd && t.id == toolId) {
            t.callback = text == LPSTR_TEXTCALLBACK;
            t.text = t.callback || !text ? "" : text;
            if (t.wholeWindow && !t.callback) {
                if (QWidget* w = WidgetOf(wnd)) w->setToolTip(ToQString(t.text));
            }
        }
    }
}

int CToolTipCtrl::SetMaxTipWidth(int width) { return std::exchange(m_maxWidth, width); }
void CToolTipCtrl::Activate(BOOL activate)
{
    m_active = activate != FALSE;
    if (!m_active) Pop();
}
void CToolTipCtrl::SetDelayTime(UINT) {}

// The first tool that fits wins, in the order they were added, so a whole-window tool added early
// hides later rectangles in the same window. The pointer refers into m_tools and is good only
// until that list changes.
const CToolTipCtrl::Tool* CToolTipCtrl::FindTool(HWND hwnd, POINT clientPoint) const
{
    for (const Tool& t : m_tools) {
        if (t.hwnd != hwnd) continue;
        if (t.wholeWindow || t.rect.PtInRect(clientPoint)) return &t;
    }
    return nullptr;
}

// Returns the stored text, or asks for it with TTN_NEEDTEXT. The question goes to the tip's owner,
// or to the tool's own window if there is none.
CString CToolTipCtrl::TextOf(const Tool& tool)
{
    if (!tool.callback) return tool.text;
    NMTTDISPINFO info;
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_NEEDTEXT;
    CWnd* toolWnd = CWnd::FromHandle(tool.hwnd);
    CWnd* owner = GetOwner() ? GetOwner() : toolWnd;
    if (!owner) return CString();
    owner->SendMessage(WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // The answer may come as a pointer or in the buffer inside the record. The pointer wins,
    // unless it is null or still the callback marker.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) return CString(info.lpszText);
    // Ends the buffer by force, so a reply that fills it completely does not make the copy run
    // past its end.
    info.szText[sizeof(info.szText) - 1] = '\0';
    return CString(info.szText);
}

// Expects mouse moves in the client coordinates of the window they were sent to, finds the tool
// there and shows its text. Other messages are ignored, as is the mouse while the control is
// inactive.
void CToolTipCtrl::RelayEvent(MSG* msg)
{
    if (!msg || !m_active || msg->message != WM_MOUSEMOVE) return;
    const POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    const Tool* tool = FindTool(msg->hwnd, p);
    const CString text = tool ? TextOf(*tool) : CString();
    // The mouse moves far more often than the tip changes. Acting only on a new text keeps the
    // same tip from being shown again at each move.
    if (text == m_shown) return;
    m_shown = text;
    CWnd* wnd = CWnd::FromHandle(msg->hwnd);
    QWidget* w = WidgetOf(wnd);
    if (!w || text.IsEmpty()) {
        QToolTip::hideText();
        return;
    }
    // The widest line the tip may take; longer texts wrap (rich text wraps at the given width).
    QString shown = ToQString(text).toHtmlEscaped().replace("\n", "<br>");
    // The text goes in last, so a percent sign with a digit inside it is not mistaken for a
    // placeholder. A width of zero or less leaves the tip without a limit.
    if (m_maxWidth > 0) shown = QString("<div style='max-width:%1px'>%2</div>").arg(m_maxWidth).arg(shown);
    // Twenty pixels below the pointer, so that the tip does not cover what the mouse is on.
    QToolTip::showText(w->mapToGlobal(QPoint(p.x, p.y + 20)), shown, w);
}

void CToolTipCtrl::Pop()
{
    // Forgetting the last text lets the same tool show its tip again at the next mouse move.
    m_shown.Empty();
    // May be called when no application object exists, for example while the program is closing,
    // and the toolkit's tooltips must not be touched then.
    if (HasApplication()) QToolTip::hideText();
}

// ---- CTipWindow -------------------------------------------------------------------------------
namespace {

class TipWnd : public CWnd {
public:
    CString text;

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, GetSysColor(COLOR_INFOBK));
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
        // Takes 4 off the left and right and 2 off the top and bottom, matching the padding of 8
        // and 4 that ShowTipWindow adds around the measured text.
        r.DeflateRect(4, 2);
        dc.DrawText(text, &r, DT_LEFT | DT_NOPREFIX);
    }
    // ShowTipWindow starts a single timer, so its id need not be checked. The window goes away,
    // but the object stays and can be shown again.
    void OnTimer(UINT_PTR) override { DestroyWindow(); }
};

}  // namespace

CTipWindow::CTipWindow() : m_window(std::make_unique<TipWnd>()) {}
CTipWindow::~CTipWindow() = default;

void CTipWindow::ShowTipWindow(CWnd* owner, CPoint screenPoint, LPCTSTR text, UINT durationMs)
{
    // The same window object is used for each tip, so a tip still on screen must be destroyed
    // before a new window can be created for it.
    HideTipWindow();
    m_text = text ? text : "";
    // The cast holds because the constructor puts a TipWnd into m_window and nothing here replaces
    // it.
    auto* tip = static_cast<TipWnd*>(m_window.get());
    tip->text = m_text;
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    // Sets 400 as the widest line for measuring; DT_CALCRECT then changes the box to the size the
    // text needs, without drawing. A text of 120 by 15 leads to a window of 128 by 19.
    CRect box(0, 0, 400, 0);
    measure.DrawText(m_text, &box, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    constexpr int kPadX = 8, kPadY = 4;
    const CRect where(screenPoint, CSize(box.Width() + kPadX, box.Height() + kPadY));
    tip->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, nullptr, WS_POPUP | WS_VISIBLE, where, owner, 0);
    // A duration of 0 starts no timer, and the tip stays until HideTipWindow is called or another
    // tip is shown.
    if (durationMs) tip->SetTimer(1, durationMs);
}

void CTipWindow::HideTipWindow()
{
    if (m_window->m_hWnd) m_window->DestroyWindow();
}

BOOL CTipWindow::IsShown() const { return m_window->m_hWnd && m_window->IsWindowVisible(); }
