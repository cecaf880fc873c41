// Where the list view's rows and cells are, and rows drawn by the list's parent.
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/internal/ControlHelpers.h"

namespace vyn::ui {
namespace {

// A cell's rectangle in the list's client coordinates (the view's widget, above its viewport).
QRect CellRect(const QTreeWidget* t, int row, int column)
{
    // The index is built without a parent, so row counts top-level items only; child items of the
    // tree can't be reached this way.
    const QModelIndex index = t->model()->index(row, column);
    const QRect inViewport = t->visualRect(index);
    // visualRect answers in viewport coordinates. mapTo adds the viewport's offset inside the
    // view: with a viewport starting at (0, 24), a cell at y 0 comes out at y 24.
    return inViewport.translated(t->viewport()->mapTo(t, QPoint(0, 0)));
}

QRect RowRect(const QTreeWidget* t, int row)
{
    QRect r = CellRect(t, row, 0);
    for (int c = 1; c < t->columnCount(); ++c)
        r = r.united(CellRect(t, row, c));
    return r;
}

// Paints nothing itself: at the first cell of a row it asks the parent to draw the whole row.
class ParentDrawsRows : public QStyledItemDelegate {
public:
    ParentDrawsRows(CListCtrl* list, QObject* parent) : QStyledItemDelegate(parent), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row is drawn once, from column 0. Drawing it again for the later columns would paint
        // over the finished row.
        if (index.column() != 0) return;
        auto* view = qobject_cast<const QTreeWidget*>(option.widget);
        CWnd* parent = m_list->GetParent();
        if (!view || !parent) return;
        QRect row = option.rect;
        for (int c = 1; c < view->columnCount(); ++c)
            row = row.united(view->visualRect(index.siblingAtColumn(c)));
        painter->save();
        // The clip is replaced by the whole row, since the parent draws across every column and
        // not just in the first cell. restore() below brings the old clip back.
        painter->setClipRect(row);
        CDC dc;
        dc.AttachPainter(painter, nullptr);
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_LISTVIEW;
        dis.CtlID = static_cast<UINT>(m_list->GetDlgCtrlID());
        dis.itemID = static_cast<UINT>(index.row());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (option.state & QStyle::State_Selected) ? ODS_SELECTED : 0;
        dis.hwndItem = m_list->m_hWnd;
        dis.pDC = &dc;
        // Unlike GetItemRect's result, this rectangle stays in viewport coordinates, because that
        // is where the painter draws.
        dis.rcItem = FromQRect(row);
        dis.itemData = static_cast<DWORD_PTR>(index.data(kDataRole).toULongLong());
        // dis and dc live on this stack frame, so the handler must be done with both when
        // SendMessage returns.
        parent->SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        dc.AttachPainter(nullptr, nullptr);
        painter->restore();
    }

private:
    CListCtrl* m_list;
};

}  // namespace

void DrawRowsByParent(CListCtrl* list, QWidget* view)
{
    // setItemDelegate takes no ownership; the view deletes the delegate because it is passed as
    // the parent.
    static_cast<QAbstractItemView*>(view)->setItemDelegate(new ParentDrawsRows(list, view));
}

}  // namespace vyn::ui

using namespace vyn::ui;

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const
{
    CRect r;
    if (!rect || !GetSubItemRect(item, 0, static_cast<int>(code), r)) return FALSE;
    *rect = r;
    return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int code, CRect& rect) const
{
    auto* t = As<QTreeWidget>(this);
    if (!t || item < 0 || item >= t->topLevelItemCount() || subItem < 0 || subItem >= t->columnCount()) return FALSE;
    // Column 0 with LVIR_BOUNDS stands for the whole row, which GetItemRect relies on; other
    // columns and codes get a single cell.
    if (subItem == 0 && code == LVIR_BOUNDS) {
        rect = FromQRect(RowRect(t, item));
        return TRUE;
    }
    QRect cell = CellRect(t, item, subItem);
    if (code == LVIR_ICON) cell.setWidth(0);  // the list shows no icons
    rect = FromQRect(cell);
    return TRUE;
}
