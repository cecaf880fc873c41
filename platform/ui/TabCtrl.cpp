// The tab control.
#include <QTabBar>

#include "platform/ui/CDC.h"
#include "platform/ui/TabCtrl.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CTabCtrl ---------------------------------------------------------------------------------
BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

// A click and the tab change it causes arrive as two Qt signals, the click first. revertTo and
// byUser carry the outcome from one handler to the other, and the lambdas share their ownership
// because both outlast this call. With tab 1 current and a click on 3 refused, revertTo becomes 1,
// Qt moves to 3, and the second handler goes back to 1 and resets revertTo to -1.
QWidget* CTabCtrl::CreateWidget(DWORD, DWORD, QWidget* parentWidget)
{
    auto* bar = new QTabBar(parentWidget);
    bar->setExpanding(false);
    bar->setDrawBase(true);
    auto revertTo = std::make_shared<int>(-1);
    auto byUser = std::make_shared<bool>(false);
    QObject::connect(bar, &QTabBar::tabBarClicked, bar, [this, bar, revertTo, byUser](int index) {
        if (index < 0 || index == bar->currentIndex()) return;
        NMHDR nm;
        *byUser = true;
        // TCN_SELCHANGING may refuse: the tab then stays where it is.
        if (NotifyParentRecord(this, TCN_SELCHANGING, nm) != 0) *revertTo = bar->currentIndex();
    });
    QObject::connect(bar, &QTabBar::currentChanged, bar, [this, bar, revertTo, byUser](int) {
        // Read and cleared at once, so one click accounts for one change at most; a change that no
        // click began tells the parent nothing.
        const bool user = std::exchange(*byUser, false);
        if (*revertTo >= 0) {
            // Without the block, going back would enter this handler again.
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

int CTabCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* b = As<QTabBar>(this);
    if (!b) return -1;
    // Qt makes the first tab inserted current and would signal it; changes made by the program
    // stay silent. An index out of range appends.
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

// Returns the tab that was current before, not the new one; -1 also when a bad index left the
// selection as it was.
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

void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) const
{
    auto* b = As<QTabBar>(this);
    if (!b || !rect) return;
    // With a tab height of 24, (0, 0, 200, 100) becomes (2, 24, 198, 98), and larger turns that
    // back exactly; the top moves by the tab height alone, without the border.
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

int CTabCtrl::HitTest(CPoint clientPoint) const
{
    auto* b = As<QTabBar>(this);
    return b ? b->tabAt(QPoint(clientPoint.x, clientPoint.y)) : -1;
}

void CTabCtrl::NotifyClick(UINT code, UINT message, CPoint point)
{
    NMTABCLICK nm;
    nm.item = HitTest(point);
    nm.message = message;
    // HitTest takes client coordinates and the record screen ones, so the conversion works on a
    // copy.
    CPoint screen = point;
    ClientToScreen(&screen);
    nm.pt = screen;
    NotifyParentRecord(this, code, nm);
}

void CTabCtrl::OnRButtonUp(UINT flags, CPoint point)
{
    Default();
    NotifyClick(NM_RCLICK, WM_RBUTTONUP, point);
    (void)flags;
}

void CTabCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    Default();
    NotifyClick(NM_DBLCLK, WM_LBUTTONDBLCLK, point);
    (void)flags;
}
