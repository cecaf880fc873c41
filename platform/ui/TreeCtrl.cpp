// The tree view.
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/TreeCtrl.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CTreeCtrl --------------------------------------------------------------------------------
namespace {
// A handle is simply the item's address, so it holds only as long as the item exists.
QTreeWidgetItem* Item(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM Handle(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
// The TVI_ values are markers, not addresses. Methods test for them and for null before they turn
// a handle into an item.
bool IsSpecial(HTREEITEM h) { return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == nullptr; }

// How far from the left the tree draws an item: one indentation a level, and one more when the
// top level has buttons.
int IndentOf(const QTreeWidget& tree, const QTreeWidgetItem* item)
{
    // For an item with two ancestors in a tree with root buttons and an indentation of 20, this
    // gives (1 + 2) * 20 = 60.
    int levels = tree.rootIsDecorated() ? 1 : 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        ++levels;
    return levels * tree.indentation();
}

// The item's text, its icon and the margins around them, as the tree draws it uncut.
int ContentWidth(const QTreeWidget& tree, QTreeWidgetItem* item)
{
    return tree.sizeHintForIndex(tree.indexFromItem(item)).width();
}
}  // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

// The handlers turn the widget's signals into notifications to the parent window. They use the
// widget as their context, so the connections end with it.
QWidget* CTreeCtrl::CreateWidget(DWORD style, DWORD, QWidget* parentWidget)
{
    auto* t = new QTreeWidget(parentWidget);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    // The style is not looked at again after creation; InsertItem reads this property to decide
    // whether an item gets a check box.
    t->setProperty("vynCheckboxes", (style & TVS_CHECKBOXES) != 0);
    // Either item may be null, when nothing was or nothing is now selected; its handle is then
    // null and its `lParam` 0. Otherwise `lParam` carries what SetItemData stored.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        NMTREEVIEW nm;
        nm.action = TVC_UNKNOWN;
        nm.itemOld.hItem = Handle(before);
        nm.itemOld.lParam = before ? static_cast<LPARAM>(before->data(0, kDataRole).toULongLong()) : 0;
        nm.itemNew.hItem = Handle(now);
        nm.itemNew.lParam = now ? static_cast<LPARAM>(now->data(0, kDataRole).toULongLong()) : 0;
        NotifyParentRecord(this, TVN_SELCHANGED, nm);
    });
    // Both connections below take their own copy of this function, so it may go out of scope here.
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

// Puts the new item first, last or right behind `after`. A `parent` that is null or a marker means
// the top level. The tree owns the item once it is inserted.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return nullptr;
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(text));
    // An item shows a check box only once it has a check state, so the unchecked state is set
    // explicitly.
    if (t->property("vynCheckboxes").toBool()) item->setCheckState(0, Qt::Unchecked);
    // While this lives the widget emits no signals, so an insertion sends the parent no
    // notification.
    const QSignalBlocker block(t);
    QTreeWidgetItem* p = IsSpecial(parent) ? nullptr : Item(parent);
    const int count = p ? p->childCount() : t->topLevelItemCount();
    // The end is the default, and it also stands when `after` is not a child of this parent.
    // Behind the child at position 1 of 4 the index becomes 2.
    int index = count;
    if (after == TVI_FIRST)
        index = 0;
    else if (!IsSpecial(after)) {
        const int at = p ? p->indexOfChild(Item(after)) : t->indexOfTopLevelItem(Item(after));
        if (at >= 0) index = at + 1;
    }
    if (p)
        p->insertChild(index, item);
    else
        t->insertTopLevelItem(index, item);
    return Handle(item);
}

// Deleting the item takes it out of the tree together with everything below it, so the handles of
// the whole branch end here.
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
    // Kept under the same role that the notifications read for `lParam`. An item that was never
    // given data reads as 0.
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
    // A toggle opens only a closed item; a code other than expand or toggle closes it. The change
    // comes back through the widget's signals, so the parent gets TVN_ITEMEXPANDED for calls from
    // code too.
    const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !it->isExpanded());
    it->setExpanded(expand);
    return TRUE;
}

BOOL CTreeCtrl::IsExpanded(HTREEITEM item) const { return !IsSpecial(item) && Item(item)->isExpanded(); }

// A null handle or a marker clears the selection. A real change reaches the parent as
// TVN_SELCHANGED, just as a click does.
BOOL CTreeCtrl::SelectItem(HTREEITEM item)
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return FALSE;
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

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    // The root marker and null both stand for the level above the top items, so a walk over the
    // tree can start from either.
    if (item == TVI_ROOT || item == nullptr) return GetRootItem();
    QTreeWidgetItem* it = Item(item);
    return it->childCount() ? Handle(it->child(0)) : nullptr;
}

// Items of the top level have no parent item, so their position is looked up in the tree itself.
// Each step searches the siblings for the item, which adds up over long lists. The last sibling
// gives null.
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    if (IsSpecial(item)) return nullptr;
    QTreeWidgetItem* it = Item(item);
    auto* t = As<QTreeWidget>(this);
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

// An item of the top level gives null, not TVI_ROOT.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    return IsSpecial(item) ? nullptr : Handle(Item(item)->parent());
}

// The root and caret codes ignore `item`; the others start from it.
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
    // The iterator visits the items of every level, those in closed branches included.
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

// Only a full check counts; a partly checked item and one without a check box read as unchecked.
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const { return !IsSpecial(item) && Item(item)->checkState(0) == Qt::Checked; }

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const
{
    auto* t = As<QTreeWidget>(this);
    if (!t || IsSpecial(item) || !rect) return FALSE;
    QRect r = t->visualItemRect(Item(item));
    // An item inside a closed branch has no place on the screen. The call then fails and leaves
    // the caller's rectangle as it was.
    if (!r.isValid()) return FALSE;
    if (textOnly) r.setWidth(ContentWidth(*t, Item(item)));
    *rect = FromQRect(r.translated(t->viewport()->pos()));
    return TRUE;
}

// Takes the widest sum of indentation and content, then adds the frame on both sides: 40 + 100
// with a frame of 1 gives 142. A vertical scroll bar is not counted in.
int CTreeCtrl::GetFittingWidth() const
{
    auto* t = As<QTreeWidget>(this);
    if (!t) return 0;
    int widest = 0;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        widest = std::max(widest, IndentOf(*t, *it) + ContentWidth(*t, *it));
    return widest + 2 * t->frameWidth();
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const
{
    auto* t = As<QTreeWidget>(this);
    if (flags) *flags = 0;
    if (!t) return nullptr;
    // The point is in the control's coordinates and the lookup wants the viewport's, so the
    // viewport's offset is taken off here, the reverse of GetItemRect.
    QTreeWidgetItem* item = t->itemAt(QPoint(point.x, point.y) - t->viewport()->pos());
    constexpr UINT kOnItem = 0x0046;  // TVHT_ONITEM
    // The flags tell a hit from a miss, not which part of the item was hit.
    if (item && flags) *flags = kOnItem;
    return Handle(item);
}
