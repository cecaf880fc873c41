// Combo boxes and list boxes: a list of texts with data values, and the two controls over it.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "platform/ui/CDC.h"
#include "platform/ui/ItemListControls.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CItemListWnd: combo and list boxes ------------------------------------------------------
namespace {
// Both toolkit widgets keep their items as the rows of a one-column list model.
QAbstractItemModel* ItemsOf(const CWnd* box)
{
    // Null when the box has neither kind of widget; the item methods test for it, and those that
    // return a number then answer CB_ERR.
    if (auto* combo = As<QComboBox>(box)) return combo->model();
    if (auto* view = As<QAbstractItemView>(box)) return view->model();
    return nullptr;
}

bool HasRow(const QAbstractItemModel* items, int index) { return items && index >= 0 && index < items->rowCount(); }

QString RowText(const QAbstractItemModel* items, int row)
{
    return items->index(row, 0).data(Qt::DisplayRole).toString();
}
}  // namespace

// Only finds the place and leaves the insertion to InsertString. A box that does not sort gets the
// text at the end.
int CItemListWnd::AddString(LPCTSTR text)
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!items) return CB_ERR;
    int index = items->rowCount();
    // The sort bit differs by control, so each passes its own to the constructor: the list box's
    // 0x2 would mean CBS_DROPDOWN in a combo box.
    if (Impl().style & m_sortStyle) {
        const QString t = ToQString(text);
        index = 0;
        // Equal texts count as smaller, so a new one goes after them: adding "pear" to "Apple",
        // "Pear", "Plum" gives index 2.
        while (index < items->rowCount() && QString::compare(RowText(items, index), t, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    return InsertString(index, text);
}

// Places the text without regard to sorting. An index out of range, such as -1, appends, and the
// result is the index really used.
int CItemListWnd::InsertString(int index, LPCTSTR text)
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!items) return CB_ERR;
    if (index < 0 || index > items->rowCount()) index = items->rowCount();
    // Only the widget's own signals are blocked, so the parent is not notified of a selection that
    // shifts; the model's signals still reach the view and keep it up to date.
    const QSignalBlocker block(WidgetOf(this));
    InsertItem(index, text);
    return index;
}

// Returns how many items are left. An index like 0xFFFFFFFF turns into -1 in the cast and is
// refused by HasRow.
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

// Returns the text's length, which GetLBTextLen relies on; on failure the caller's string is left
// as it was.
int CItemListWnd::GetItemText(int index, CString& text) const
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, index)) return CB_ERR;
    text = FromQString(RowText(items, index));
    return text.GetLength();
}

// The value is stored in the row under a role of its own, beside the text, so it stays with its
// item when rows are inserted or removed before it.
int CItemListWnd::SetItemData(int index, DWORD_PTR data)
{
    QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, index)) return CB_ERR;
    items->setData(items->index(index, 0), QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}

// An item whose value was never set gives 0. The error is CB_ERR widened to all bits set, which a
// stored value of -1 would equal.
DWORD_PTR CItemListWnd::GetItemData(int index) const
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!HasRow(items, index)) return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(items->index(index, 0).data(kDataRole).toULongLong());
}

int CItemListWnd::FindStringExact(int startAfter, LPCTSTR text) const { return FindItem(startAfter, text, true); }

// Compares without regard to case. An empty list skips the loop, so the modulo by n never divides
// by zero.
int CItemListWnd::FindItem(int startAfter, LPCTSTR text, bool wholeText) const
{
    const QAbstractItemModel* items = ItemsOf(this);
    if (!items) return CB_ERR;
    const QString t = ToQString(text);
    const int n = items->rowCount();
    for (int k = 1; k <= n; ++k) {
        // Visits every row once, the starting one last: with four items and startAfter 2 the order
        // is 3, 0, 1, 2. A startAfter of -1 begins at row 0.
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

QWidget* CComboBox::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* combo = new QComboBox(parentWidget);
    // The low two bits are a number, not flags: CBS_DROPDOWNLIST is 3 and contains the bit of
    // CBS_DROPDOWN, so the masked value must be compared as a whole.
    combo->setEditable((style & 0x3) == CBS_DROPDOWN || (style & 0x3) == CBS_SIMPLE);
    // Otherwise Enter in an editable box would add the typed text as a new item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The user's choices only: the program's SetCurSel notifies nothing, as the system does. Sent
    // through the window the widget is bound to when the user chooses, which after DDX_Control or
    // SubclassDlgItem took the control over is no longer this one.
    QObject::connect(combo, &QComboBox::activated, combo, [combo] { NotifyParentOf(combo, CBN_SELCHANGE); });
    if (combo->isEditable()) {
        // textEdited fires for the user's typing only, not when the program sets the text. The
        // line edit exists only in an editable box, hence the check.
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                         [combo] { NotifyParentOf(combo, CBN_EDITCHANGE); });
    }
    return combo;
}

void CComboBox::InsertItem(int index, LPCTSTR text)
{
    auto* c = As<QComboBox>(this);
    // What the box shows is saved before the insertion, because Qt selects the first item put into
    // an empty combo box.
    const QString keep = c->isEditable() ? c->currentText() : QString();
    const int current = c->currentIndex();
    c->insertItem(index, ToQString(text));
    // A new item is not a selection: the box keeps what it showed.
    if (current < 0) c->setCurrentIndex(-1);
    // Comes after the index is reset, since changing the index also replaces the edit text.
    if (c->isEditable()) c->setEditText(keep);
}

int CComboBox::GetCurSel() const
{
    auto* c = As<QComboBox>(this);
    if (!c) return CB_ERR;
    // Typing over a chosen item leaves Qt's index in place, but the choice no longer holds: with
    // "100 Hz" chosen and edited to "100 H", the answer is CB_ERR.
    if (c->isEditable() && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex())) return CB_ERR;
    return c->currentIndex();
}

// An index out of range clears the selection and the edit text and returns CB_ERR, so a deliberate
// -1 returns it too.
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

// Matches the start of an item's text, unlike FindStringExact. When nothing matches, the current
// selection stays.
int CComboBox::SelectString(int startAfter, LPCTSTR text)
{
    const int found = FindItem(startAfter, text, false);
    return found == CB_ERR ? CB_ERR : SetCurSel(found);
}

BOOL CComboBox::LimitText(int maxChars)
{
    auto* c = As<QComboBox>(this);
    if (!c || !c->lineEdit()) return FALSE;
    // Zero or less lifts the limit to 32767, the line edit's own default. A box that is not
    // editable has no line edit and was refused above.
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

QWidget* CListBox::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* list = new QListWidget(parentWidget);
    // LBS_MULTIPLESEL wins when both selection styles are given.
    list->setSelectionMode((style & LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                           : (style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    // Without LBS_NOTIFY nothing is connected, so the parent hears of neither selections nor
    // double clicks.
    if (style & LBS_NOTIFY) {
        QObject::connect(list, &QListWidget::itemSelectionChanged, list,
                         [list] { NotifyParentOf(list, LBN_SELCHANGE); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [list] { NotifyParentOf(list, LBN_DBLCLK); });
    }
    return list;
}

void CListBox::InsertItem(int index, LPCTSTR text) { As<QListWidget>(this)->insertItem(index, ToQString(text)); }

int CListBox::GetCurSel() const
{
    auto* l = As<QListWidget>(this);
    if (!l) return LB_ERR;
    const auto selected = l->selectedItems();
    // Asks for the selected items and not the current row, because Qt can have a current row while
    // nothing is selected.
    return selected.isEmpty() ? LB_ERR : l->row(selected.front());
}

int CListBox::SetCurSel(int index)
{
    auto* l = As<QListWidget>(this);
    if (!l) return LB_ERR;
    const QSignalBlocker block(l);
    // Cleared before the index is checked, so -1 removes the selection even though the result is
    // LB_ERR.
    l->clearSelection();
    if (index < 0 || index >= l->count()) return LB_ERR;
    l->setCurrentRow(index);
    // Selected explicitly, so the result does not depend on what the selection mode does with a
    // new current row.
    l->item(index)->setSelected(true);
    return index;
}

int CListBox::GetSel(int index) const
{
    auto* l = As<QListWidget>(this);
    if (!l || index < 0 || index >= l->count()) return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}

// An index of -1 applies to all items. Signals are blocked, so the parent gets no LBN_SELCHANGE
// for changes made by the program.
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
