// CWnd over a toolkit widget: creation, destruction, placement, state and messages.
#include "platform/ui/CWnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "platform/core/Trace.h"
#include "platform/ui/CDC.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

// These four objects are only markers. They never get a window; SetWindowPos recognises them by
// address, so a copy of one would not work as its insertAfter argument.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace vyn::ui {
namespace {

// Capture is kept as a handle, not a pointer, so GetCapture looks it up afresh; Unbind clears it
// when the capturing window goes.
HWND g_capture = nullptr;
// While a driver is set, SetTimer creates no QTimer and leaves the ticking to the driver.
ITimerDriver* g_timerDriver = nullptr;

bool UsesOffscreenPlatform() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

}  // namespace

// Top-level windows are recorded through NoteWindowRaised before anything else. On the offscreen
// platform that record is all that happens to them, while child widgets are really raised there
// too.
void RaiseWidget(QWidget* widget)
{
    if (widget->isWindow()) {
        NoteWindowRaised(widget);
        if (UsesOffscreenPlatform()) return;
    }
    widget->raise();
}

// Ties a widget to its CWnd through a handle. CreateEx, Attach and SubclassWindow all end up here,
// and Unbind is the exact reverse.
void WndImpl::Bind(QWidget* w, bool isCustom)
{
    widget = w;
    custom = isCustom;
    if (!self->m_hWnd) self->m_hWnd = RegisterHandle(self);
    const HWND hwnd = self->m_hWnd;
    SetHandleProperty(w, hwnd);
    // GetDlgItem searches by object name, so the name has to be the control id in decimal: id 1001
    // becomes "1001".
    w->setObjectName(QString::number(id));
    if (auto* host = dynamic_cast<WidgetHost*>(w)) host->hwnd = hwnd;
    // The lambda holds the handle instead of the object, because the CWnd may be gone when the
    // widget dies. Unbind cuts this link, so a planned destruction does not arrive here.
    destroyedLink = QObject::connect(w, &QObject::destroyed, [hwnd] {
        // Destroyed by the toolkit behind our back (a parent deleted elsewhere).
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) {
            // The widget is already being destroyed, so the pointer is cleared before WM_DESTROY
            // lets handlers run.
            wnd->Impl().widget = nullptr;
            WndImpl::Dispatch(wnd, WM_DESTROY, 0, 0);
            // A WM_DESTROY handler may have deleted the object, hence the second lookup before
            // Finalize.
            if (CWnd* still = CWnd::FromHandle(hwnd)) still->Impl().Finalize();
        }
    });
}

// Separates the object from its widget and hands the widget back undeleted; from then on the
// caller decides its fate. It sends no messages, which is why Detach and the destructor can use
// it.
QWidget* WndImpl::Unbind()
{
    QObject::disconnect(destroyedLink);
    const HWND hwnd = self->m_hWnd;
    // Timers run by the driver have a null entry here, so the delete does nothing for them and
    // StopTimer does the work.
    for (auto& [timerId, timer] : timers) {
        if (g_timerDriver) g_timerDriver->StopTimer(hwnd, timerId);
        delete timer.data();
    }
    timers.clear();
    QWidget* unbound = widget;
    if (unbound) {
        SetHandleProperty(unbound, nullptr);
        if (auto* host = dynamic_cast<WidgetHost*>(unbound)) host->hwnd = nullptr;
    }
    widget = nullptr;
    UnregisterHandle(hwnd);
    if (g_capture == hwnd) g_capture = nullptr;
    self->m_hWnd = nullptr;
    return unbound;
}

// Last step of a window's life, after WM_DESTROY. It does not delete the widget: DestroyWidgetTree
// does that, or the toolkit already has. When PostNcDestroy runs, m_hWnd is already null.
void WndImpl::Finalize()
{
    Unbind();
    clientDCs.clear();
    for (ScrollState& s : scroll)
        s = ScrollState();
    surface = QImage();
    unfilled = QRegion();
    self->PostNcDestroy();  // may delete the object: nothing after this
}

// Destroys a window and its descendants in passes: WM_DESTROY to all of them, then Finalize for
// each, then the widgets. A dialog with two buttons gets three WM_DESTROY messages before the
// first Finalize, so its handler can still read the buttons.
void DestroyWidgetTree(QWidget* widget)
{
    std::vector<HWND> bound;
    // When the destructor calls this, Unbind has already cut the link from the top widget to its
    // object, so only the descendants are collected.
    if (CWnd* top = WndFromWidget(widget)) bound.push_back(top->m_hWnd);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (CWnd* wnd = WndFromWidget(child)) bound.push_back(wnd->m_hWnd);
    }
    for (HWND hwnd : bound) {
        // Each handle is looked up again because an earlier handler may have destroyed this window
        // or deleted its object.
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) WndImpl::Dispatch(wnd, WM_DESTROY, 0, 0);
    }
    // PostNcDestroy code run by Finalize may delete the widget itself; the guard then reads null
    // and the function stops.
    QPointer<QWidget> guard(widget);
    for (HWND hwnd : bound) {
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) wnd->Impl().Finalize();
    }
    if (!guard) return;
    // A widget may be inside one of its own event handlers now; the toolkit deletes it later then.
    if (GlobalDispatchDepth() > 0) {
        // Deletion waits for the event loop, so the widget is hidden now to vanish from the screen
        // at once.
        guard->hide();
        guard->deleteLater();
    } else {
        delete guard.data();
    }
}

// Places the bars along the right and bottom edges of the framed area. If both are visible, each
// is shortened by one thickness so that they do not overlap in the corner.
void WndImpl::LayoutScrollBars()
{
    if (!widget) return;
    const int thickness = GetSystemMetrics(SM_CXVSCROLL);
    const QRect r = FramedArea();
    if (QScrollBar* v = scroll[SB_VERT].bar) {
        v->setVisible(scroll[SB_VERT].visible);
        // QRect::right() is the last column inside, hence the + 1. With left 0, width 200 and
        // thickness 16, right() is 199 and the bar starts at 184, covering columns 184 to 199.
        v->setGeometry(r.right() + 1 - thickness, r.top(), thickness,
                       r.height() - (scroll[SB_HORZ].visible ? thickness : 0));
    }
    if (QScrollBar* h = scroll[SB_HORZ].bar) {
        h->setVisible(scroll[SB_HORZ].visible);
        h->setGeometry(r.left(), r.bottom() + 1 - thickness, r.width() - (scroll[SB_VERT].visible ? thickness : 0),
                       thickness);
    }
}

// Child positions are given relative to the parent's client area, but the toolkit counts from the
// parent widget's corner. This is the difference to add; it is zero for top-level windows and for
// parents without a CWnd.
QPoint ParentClientOrigin(const QWidget* widget)
{
    if (!widget || widget->isWindow()) return {};
    const CWnd* parent = WndFromWidget(widget->parentWidget());
    return parent ? parent->Impl().ClientOrigin() : QPoint();
}

void SetTimerDriver(ITimerDriver* driver) { g_timerDriver = driver; }

}  // namespace vyn::ui

// ---- window classes -------------------------------------------------------------------------
namespace {
// The record keeps its own copy of the name, since the caller's string may be a temporary, as in
// AfxRegisterWndClass.
struct ClassRecord {
    WNDCLASS info;
    std::string name;
};
// A static inside the function is built on first use, so classes can be registered even from other
// static initialisers.
std::map<std::string, ClassRecord>& Classes()
{
    static std::map<std::string, ClassRecord> classes;
    return classes;
}
}  // namespace

BOOL RegisterClass(const WNDCLASS* wndClass)
{
    if (!wndClass || !wndClass->lpszClassName || !*wndClass->lpszClassName) return FALSE;
    auto [it, added] = Classes().emplace(wndClass->lpszClassName, ClassRecord{*wndClass, wndClass->lpszClassName});
    if (!added) return FALSE;  // a class name is registered once, as the system does
    // The pointer is set only now, when the record has reached its final place. Map nodes do not
    // move, so it stays valid until the class is erased.
    it->second.info.lpszClassName = it->second.name.c_str();
    return TRUE;
}

BOOL UnregisterClass(LPCTSTR className, HINSTANCE) { return className && Classes().erase(className) ? TRUE : FALSE; }

// A null wndClass asks only whether the class exists.
BOOL GetClassInfo(HINSTANCE, LPCTSTR className, WNDCLASS* wndClass)
{
    if (!className) return FALSE;
    auto it = Classes().find(className);
    if (it == Classes().end()) return FALSE;
    if (wndClass) *wndClass = it->second.info;
    return TRUE;
}

// The name is built from the three arguments, so equal arguments give the same name and the class
// is registered just once. Style 0x3 with background 0xff gives a name that starts with "Vyn:3:"
// and ends in ":ff".
CString AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, COLORREF background)
{
    CString name;
    name.Format("Vyn:%x:%p:%x", classStyle, static_cast<void*>(cursor), background);
    if (!GetClassInfo(nullptr, name, nullptr)) {
        WNDCLASS wc;
        wc.style = classStyle;
        wc.hCursor = cursor;
        wc.background = background;
        wc.lpszClassName = name;
        RegisterClass(&wc);
    }
    return name;
}

// ---- CWnd ------------------------------------------------------------------------------------
CWnd::CWnd() : m_impl(std::make_unique<WndImpl>(this)) {}

// Virtual calls no longer reach derived classes here, so this object gets neither WM_DESTROY nor
// PostNcDestroy. Descendant windows still get both from DestroyWidgetTree. A class that needs
// WM_DESTROY must have its window destroyed before the object.
CWnd::~CWnd()
{
    *m_impl->alive = false;
    if (m_hWnd) {
        // The object goes first: its window goes with it, without calling back into it.
        QPointer<QWidget> widget = m_impl->Unbind();
        if (widget) DestroyWidgetTree(widget);
    }
}

// Default widget for windows that draw themselves; derived classes override it to supply another.
// CreateEx and SubclassWindow take ownership of what it returns, and a child window needs no
// window flags.
QWidget* CWnd::CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget)
{
    QWidget* parent = parentWidget;
    Qt::WindowFlags flags;
    if (!(style & WS_CHILD)) {
        flags = Qt::Window;
        // WS_CAPTION is two bits; a window with only one of them draws its own frame.
        if ((style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
        if (exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    }
    return new WidgetHost(this, parent, flags);
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, className, windowName, style, rect, parent, id);
}

// Creates the window in a fixed order: check the class, ask PreCreateWindow, store the state, make
// and bind the widget, place it, send WM_CREATE, show it. A failure before the widget is made
// leaves the object without a window, so Create can be tried again.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parentOrOwner, UINT id)
{
    // The toolkit needs an application object before the first widget is made.
    EnsureApplication();
    if (m_hWnd) return FALSE;
    WNDCLASS wc;
    // A named class must be registered, while a null or empty name is accepted and gets default
    // class values.
    if (className && *className && !GetClassInfo(nullptr, className, &wc)) return FALSE;
    if (!className || !*className) wc = WNDCLASS();
    CREATESTRUCT cs;
    cs.hwndParent = parentOrOwner ? parentOrOwner->m_hWnd : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!PreCreateWindow(cs)) {
        VYN_TRACE("ui", "creating window \"%s\": refused by PreCreateWindow", windowName ? windowName : "");
        return FALSE;
    }
    // Only style and dwExStyle are read back from PreCreateWindow. Position, size, title and
    // parent come from the original arguments, so changing them in cs does not affect the widget.
    style = static_cast<DWORD>(cs.style);
    exStyle = cs.dwExStyle;
    if ((style & WS_CHILD) && !WidgetOf(parentOrOwner)) return FALSE;
    QWidget* parentWidget = WidgetOf(parentOrOwner);
    // A popup belongs to the whole top-level window, even if the caller passed a control inside
    // it.
    if (!(style & WS_CHILD) && parentWidget) parentWidget = parentWidget->window();
    m_impl->id = id;
    m_impl->style = style;
    m_impl->exStyle = exStyle;
    m_impl->owner = (style & WS_CHILD) ? nullptr : parentOrOwner ? parentOrOwner->m_hWnd : nullptr;
    m_impl->background = wc.background;
    m_impl->classCursor = wc.hCursor;
    // A module set earlier wins; otherwise the window looks up resources where its parent or owner
    // does.
    if (!m_impl->resourceModule && parentOrOwner) m_impl->resourceModule = parentOrOwner->GetResourceModule();
    auto* widget = CreateWidget(style, exStyle, parentWidget);
    // Binding must come before the steps below: SetWindowText and ShowScrollBar work through the
    // bound widget, and WM_CREATE handlers need the handle.
    m_impl->Bind(widget, dynamic_cast<WidgetHost*>(widget) != nullptr);
    widget->setGeometry(ToQRect(rect).translated(ParentClientOrigin(widget)));
    // A top-level window always gets a title, but a child with a null name keeps the text its
    // widget was made with.
    if (widget->isWindow())
        widget->setWindowTitle(ToQString(windowName));
    else if (windowName)
        SetWindowText(windowName);
    if (style & WS_DISABLED) widget->setEnabled(false);
    if ((style & WS_CHILD) && (exStyle & WS_EX_TRANSPARENT)) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (style & (WS_HSCROLL | WS_VSCROLL)) {
        if (style & WS_HSCROLL) ShowScrollBar(SB_HORZ, TRUE);
        if (style & WS_VSCROLL) ShowScrollBar(SB_VERT, TRUE);
    }
    // A WM_CREATE handler may destroy the window or even delete this object, so the handle is kept
    // in a local and checked before any member is used again.
    const HWND hwnd = m_hWnd;
    if (WndImpl::Dispatch(this, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (::IsWindow(hwnd)) DestroyWindow();
        return FALSE;
    }
    if (!::IsWindow(hwnd)) return FALSE;
    // Showing comes last, so controls added in WM_CREATE are there when the window appears.
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    QWidget* widget = m_impl->widget;
    // The widget can already be gone while the handle is still registered, as during the toolkit's
    // own destruction; only the message and the cleanup remain then.
    if (!widget) {
        WndImpl::Dispatch(this, WM_DESTROY, 0, 0);
        if (m_hWnd) m_impl->Finalize();
        return TRUE;
    }
    // PostNcDestroy may delete this object during the call, so no member is touched afterwards.
    DestroyWidgetTree(widget);
    return TRUE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

// Wraps a widget that already exists. WM_CREATE is not sent, and an object that already has a
// window refuses.
BOOL CWnd::Attach(QWidget* widget, UINT id)
{
    if (m_hWnd || !widget) return FALSE;
    m_impl->id = id;
    m_impl->Bind(widget, dynamic_cast<WidgetHost*>(widget) != nullptr);
    return TRUE;
}

// Leaves the widget alive and without a CWnd; the object can then be bound to another one.
void CWnd::Detach()
{
    if (!m_hWnd) return;
    m_impl->Unbind();
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

// Moves a control from its present CWnd to this one. The handle passed in is unregistered on the
// way and Bind registers this object, so callers must use m_hWnd afterwards.
BOOL CWnd::SubclassWindow(HWND hwnd)
{
    CWnd* old = CWnd::FromHandle(hwnd);
    if (!old || m_hWnd || old == this) return FALSE;
    QWidget* widget = old->m_impl->widget;
    // Id, style and module are copied while the old object still holds the control.
    const UINT id = old->m_impl->id;
    if (!m_impl->resourceModule) m_impl->resourceModule = old->m_impl->resourceModule;
    m_impl->style = old->m_impl->style;
    old->Detach();
    PreSubclassWindow();
    // Read after PreSubclassWindow, because an override may change the style there with
    // ModifyStyle.
    const DWORD style = m_impl->style;
    if (!widget) return FALSE;
    if (ReplacesWidgetOnSubclass()) {
        // The control draws itself: a widget of ours takes the native one's place and text.
        QWidget* parentWidget = widget->parentWidget();
        auto* fresh = CreateWidget(style, m_impl->exStyle, parentWidget);
        fresh->setGeometry(widget->geometry());
        fresh->setVisible(!widget->isHidden());
        fresh->setEnabled(widget->isEnabled());
        // Keeps the control's place in the stacking order; the geometry, hidden and enabled states
        // were copied above.
        fresh->stackUnder(widget);
        // The text must be read before the native widget is deleted. That deletion sends no
        // WM_DESTROY, since Detach has already cut the link.
        const CString text = vyn::ui::WidgetText(widget);
        delete widget;
        m_impl->id = id;
        m_impl->Bind(fresh, dynamic_cast<WidgetHost*>(fresh) != nullptr);
        vyn::ui::SetWidgetText(fresh, text);
        return TRUE;
    }
    if (!Attach(widget, id)) return FALSE;
    m_impl->subclassed = true;
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    const HWND hwnd = m_hWnd;
    Detach();
    return hwnd;
}

HINSTANCE CWnd::GetResourceModule() const { return m_impl->resourceModule; }
void CWnd::SetResourceModule(HINSTANCE module) { m_impl->resourceModule = module; }

// ---- placement -------------------------------------------------------------------------------
BOOL CWnd::ShowWindow(int command)
{
    QWidget* w = m_impl->widget;
    if (!w) return FALSE;
    // The result is the earlier visibility, not success: showing a hidden window returns FALSE.
    const BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
    if (command == SW_HIDE) {
        w->hide();
    } else {
        // Must be set before show(), which is when the toolkit consults it.
        if (command == SW_SHOWNA || command == SW_SHOWNOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
        if (command == SW_SHOWMAXIMIZED)
            w->showMaximized();
        else if (command == SW_MINIMIZE)
            w->showMinimized();
        else
            w->show();
    }
    return wasVisible;
}

// The toolkit counts a widget as visible only if its ancestors are too, so a control in a hidden
// dialog gives FALSE.
BOOL CWnd::IsWindowVisible() const
{
    QWidget* w = m_impl->widget;
    return w && w->isVisible() ? TRUE : FALSE;
}

// Coordinates are relative to the parent's client area for a child and to the screen for a
// top-level window. Negative sizes become 0.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (QWidget* w = m_impl->widget) {
        w->setGeometry(QRect(QPoint(x, y) + ParentClientOrigin(w), QSize(std::max(width, 0), std::max(height, 0))));
        if (repaint) Invalidate();
    }
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = m_impl->widget;
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE)) w->move(QPoint(x, y) + ParentClientOrigin(w));
    if (!(flags & SWP_NOSIZE)) w->resize(std::max(cx, 0), std::max(cy, 0));
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == &wndTopMost || insertAfter == &wndNoTopMost) {
            // Changing a window flag makes the toolkit hide the window, so a visible one has to be
            // shown again.
            const bool visible = w->isVisible();
            w->setWindowFlag(Qt::WindowStaysOnTopHint, insertAfter == &wndTopMost);
            if (visible) w->show();
        } else if (insertAfter == &wndBottom) {
            if (w->isWindow()) NoteWindowLowered(w);
            w->lower();
        } else if (insertAfter == &wndTop) {
            RaiseWidget(w);
        } else if (QWidget* other = WidgetOf(insertAfter)) {
            w->stackUnder(other);
        }
    }
    // If both flags are given, hiding wins because it comes last.
    if (flags & SWP_SHOWWINDOW) w->show();
    if (flags & SWP_HIDEWINDOW) w->hide();
    return TRUE;
}

// The result always starts at (0, 0). A custom window whose client area is 100 by 50 at offset (2,
// 2) gives (0, 0, 100, 50); a native control reports its whole widget, and a missing widget an
// empty rectangle.
void CWnd::GetClientRect(RECT* rect) const
{
    if (!rect) return;
    *rect = CRect();
    if (m_impl->widget)
        *rect = FromQRect(m_impl->custom ? m_impl->ClientQRect().translated(-m_impl->ClientOrigin())
                                         : m_impl->widget->rect());
}

// Screen coordinates of the widget itself, so a title bar drawn by the system is not included.
void CWnd::GetWindowRect(RECT* rect) const
{
    if (!rect) return;
    *rect = CRect();
    if (QWidget* w = m_impl->widget) *rect = FromQRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

// The client origin is added before mapping, and ScreenToClient subtracts it after mapping, so the
// two undo each other.
void CWnd::ClientToScreen(POINT* point) const
{
    QWidget* w = m_impl->widget;
    if (!w || !point) return;
    const QPoint p = w->mapToGlobal(QPoint(point->x, point->y) + m_impl->ClientOrigin());
    point->x = p.x();
    point->y = p.y();
}

namespace {
// A rectangle maps as its two corners do.
template <typename MapPoint>
void MapCorners(RECT* rect, MapPoint map)
{
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    map(&a);
    map(&b);
    *rect = CRect(a.x, a.y, b.x, b.y);
}
}  // namespace

void CWnd::ClientToScreen(RECT* rect) const
{
    MapCorners(rect, [this](POINT* p) { ClientToScreen(p); });
}

void CWnd::ScreenToClient(POINT* point) const
{
    QWidget* w = m_impl->widget;
    if (!w || !point) return;
    const QPoint p = w->mapFromGlobal(QPoint(point->x, point->y)) - m_impl->ClientOrigin();
    point->x = p.x();
    point->y = p.y();
}

void CWnd::ScreenToClient(RECT* rect) const
{
    MapCorners(rect, [this](POINT* p) { ScreenToClient(p); });
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    QWidget* w = m_impl->widget;
    if (!w) return;
    QRect area;
    CWnd* around = alternateOwner ? alternateOwner : GetOwner();
    if (QWidget* o = WidgetOf(around))
        area = QRect(o->mapToGlobal(QPoint(0, 0)), o->size());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    // The centring is done in screen coordinates. A 200 by 100 window over an owner at (100, 100)
    // sized 400 by 300 lands at (200, 200); a child then has that point mapped back into its
    // parent.
    QRect g = w->geometry();
    g.moveCenter(area.center());
    if (w->isWindow())
        w->move(g.topLeft());
    else
        w->move(w->parentWidget()->mapFromGlobal(g.topLeft()));
}

void CWnd::BringWindowToTop()
{
    if (QWidget* w = m_impl->widget) RaiseWidget(w);
}

// Acts on the top-level window around this one, so it can be called on a control.
BOOL CWnd::SetForegroundWindow()
{
    QWidget* w = m_impl->widget;
    if (!w) return FALSE;
    RaiseWidget(w->window());
    w->window()->activateWindow();
    return TRUE;
}

// ---- family ----------------------------------------------------------------------------------
CWnd* CWnd::GetParent() const
{
    QWidget* w = m_impl->widget;
    if (!w) return nullptr;
    // A top-level window reports its owner as its parent, as a handle lookup that gives null once
    // the owner is gone.
    if (w->isWindow()) return CWnd::FromHandle(m_impl->owner);
    return WndFromWidget(w->parentWidget(), true);
}

CWnd* CWnd::SetParent(CWnd* newParent)
{
    QWidget* w = m_impl->widget;
    if (!w) return nullptr;
    CWnd* old = GetParent();
    QWidget* host = WidgetOf(newParent);
    // isHidden() tells the window's own state; isVisible() would also be false for a shown child
    // of a hidden parent. The toolkit hides a widget when its parent changes, so the state is
    // restored below.
    const bool visible = !w->isHidden();
    const QRect geometry = w->geometry();
    w->setParent(host, host ? Qt::Widget : Qt::Window);
    // Keeps the style in step with the new role: WS_CHILD under a parent, WS_POPUP without one.
    m_impl->style = host ? ((m_impl->style & ~WS_POPUP) | WS_CHILD) : ((m_impl->style & ~WS_CHILD) | WS_POPUP);
    w->setGeometry(geometry);
    w->setVisible(visible);
    return old;
}

CWnd* CWnd::GetOwner() const
{
    if (m_impl->owner) return CWnd::FromHandle(m_impl->owner);
    return GetParent();
}

CWnd* CWnd::GetTopLevelParent() const
{
    QWidget* w = m_impl->widget;
    return w ? WndFromWidget(w->window()) : nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const
{
    QWidget* w = m_impl->widget;
    if (!w) return nullptr;
    // Children first, then deeper (controls of embedded pages), as ids are unique per dialog.
    const QString name = QString::number(static_cast<UINT>(id));
    // If a sheet and its embedded page both have a control with id 1, the sheet's own is found
    // first. Widgets without a CWnd are skipped.
    for (QWidget* child : w->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
        if (CWnd* wnd = WndFromWidget(child)) return wnd;
    }
    for (QWidget* child : w->findChildren<QWidget*>(name)) {
        if (CWnd* wnd = WndFromWidget(child)) return wnd;
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return static_cast<int>(m_impl->id); }

// The object name must change along with the id, or GetDlgItem would still find the control under
// the old one.
int CWnd::SetDlgCtrlID(int id)
{
    const int old = static_cast<int>(m_impl->id);
    m_impl->id = static_cast<UINT>(id);
    if (m_impl->widget) m_impl->widget->setObjectName(QString::number(static_cast<UINT>(id)));
    return old;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text)
{
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

// The text is emptied first, so a missing control gives an empty string and 0.
UINT CWnd::GetDlgItemText(int id, CString& text) const
{
    text.Empty();
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return static_cast<UINT>(text.GetLength());
}

// The same bits can read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
// otherwise.
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned)
{
    CString text;
    if (isSigned)
        text.Format("%d", static_cast<int>(value));
    else
        text.Format("%u", value);
    SetDlgItemText(id, text);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const
{
    CString text;
    GetDlgItemText(id, text);
    text.Trim();
    char* end = nullptr;
    // The conversion sets errno on overflow but never resets it, so an old error would otherwise
    // be taken for this one.
    errno = 0;
    const long long v = isSigned ? std::strtoll(text, &end, 10) : static_cast<long long>(std::strtoull(text, &end, 10));
    // The whole trimmed text must be a number: "12a" stops at the "a" and fails, as does an empty
    // field. Signed "-5" returns 4294967291, which is -5 again when cast to int.
    const bool ok = !text.IsEmpty() && end && *end == '\0' && errno == 0 && v >= INT32_MIN &&
                    v <= static_cast<long long>(UINT32_MAX);
    // Failure also returns 0, so only this flag tells it from a real zero.
    if (translated) *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check)
{
    if (CWnd* item = GetDlgItem(id)) {
        constexpr UINT kBmSetCheck = 0x00F1;
        item->SendMessage(kBmSetCheck, check);
    }
}

UINT CWnd::IsDlgButtonChecked(int id) const
{
    constexpr UINT kBmGetCheck = 0x00F0;
    CWnd* item = GetDlgItem(id);
    return item ? static_cast<UINT>(item->SendMessage(kBmGetCheck)) : 0;
}

// Both ends of the range are included. With 10, 12 and 11, controls 10 and 12 are cleared and 11
// is set; a checkId outside the range clears them all.
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id)
        CheckDlgButton(id, id == checkId ? 1 : 0);
}

// Returns the lowest checked id, or 0 if none is checked.
int CWnd::GetCheckedRadioButton(int firstId, int lastId) const
{
    for (int id = firstId; id <= lastId; ++id) {
        if (IsDlgButtonChecked(id)) return id;
    }
    return 0;
}

// ---- state -----------------------------------------------------------------------------------
DWORD CWnd::GetStyle() const
{
    // Visibility and enabling can change directly on the widget, so these two bits are read from
    // it and not from the stored style.
    DWORD style = m_impl->style & ~(WS_VISIBLE | WS_DISABLED);
    if (QWidget* w = m_impl->widget) {
        if (w->isVisible()) style |= WS_VISIBLE;
        if (!w->isEnabled()) style |= WS_DISABLED;
    }
    return style;
}

DWORD CWnd::GetExStyle() const { return m_impl->exStyle; }

// Only WS_DISABLED and WS_VISIBLE act on the widget here; other bits are just recorded. A bit in
// both masks ends up set in the stored style.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    const DWORD old = m_impl->style;
    m_impl->style = (old & ~remove) | add;
    if (QWidget* w = m_impl->widget) {
        if (add & WS_DISABLED) w->setEnabled(false);
        if (remove & WS_DISABLED) w->setEnabled(true);
        if (add & WS_VISIBLE) w->show();
        if (remove & WS_VISIBLE) w->hide();
    }
    return old != m_impl->style;
}

namespace {
// Headless windows are never active, so the toolkit keeps no focus widget: the layer keeps the
// window that was given the focus and tells both windows of a change itself.
HWND g_headlessFocus = nullptr;
}  // namespace

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (QWidget* w = m_impl->widget) {
        w->setFocus(Qt::OtherFocusReason);
        if (QApplication::focusWidget() != w && g_headlessFocus != m_hWnd) {
            // The new focus is stored before either message goes out, so a handler that looks it
            // up does not find the window that is losing it.
            const HWND previous = std::exchange(g_headlessFocus, m_hWnd);
            if (CWnd* losing = CWnd::FromHandle(previous))
                WndImpl::Dispatch(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
            // The WM_KILLFOCUS handler may have moved the focus elsewhere; this window then gets
            // no WM_SETFOCUS.
            if (m_hWnd == g_headlessFocus)
                WndImpl::Dispatch(this, WM_SETFOCUS, reinterpret_cast<WPARAM>(old ? old->m_hWnd : nullptr), 0);
        }
    }
    return old;
}

CWnd* CWnd::GetFocus()
{
    if (!HasApplication()) return nullptr;
    if (QWidget* focus = QApplication::focusWidget()) return WndFromWidget(focus, true);
    return CWnd::FromHandle(g_headlessFocus);
}

// Returns whether the window was disabled before, not whether the call worked.
BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* w = m_impl->widget;
    if (!w) return FALSE;
    const BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* w = m_impl->widget;
    return w && w->isEnabled() ? TRUE : FALSE;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (QWidget* w = m_impl->widget) SetWidgetText(w, CString(text));
}

void CWnd::GetWindowText(CString& text) const { text = m_impl->widget ? WidgetText(m_impl->widget) : CString(); }

int CWnd::GetWindowTextLength() const
{
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

// Only the pointer is kept for GetFont, so the font must outlive its use here. A null font leaves
// the widget's current one in place.
void CWnd::SetFont(CFont* font, BOOL redraw)
{
    m_impl->font = font;
    if (QWidget* w = m_impl->widget; w && font) w->setFont(QFontOf(*font));
    if (redraw) Invalidate();
}

CFont* CWnd::GetFont() const { return m_impl->font; }

void CWnd::SetRedraw(BOOL redraw)
{
    m_impl->redrawEnabled = redraw != FALSE;
    if (QWidget* w = m_impl->widget) w->setUpdatesEnabled(redraw != FALSE);
}

// ---- painting --------------------------------------------------------------------------------
void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

void CWnd::InvalidateRect(const RECT* rect, BOOL erase)
{
    QWidget* w = m_impl->widget;
    if (!w) return;
    const QRect area = rect ? ToQRect(*rect).translated(m_impl->ClientOrigin()) : w->rect();
    if (m_impl->custom) {
        // Areas add up until the next paint. An erase request sticks as well: a later call with
        // erase FALSE does not cancel it.
        m_impl->dirty += area;
        if (erase) m_impl->eraseRequested = true;
    }
    w->update(area);
}

void CWnd::UpdateWindow()
{
    if (m_impl->custom && m_impl->widget) {
        // What its children cover shows only theirs: it is painted if it ever shows.
        m_impl->PaintSurface(m_impl->UncoveredRegion());
        // Painting runs handlers that may destroy the window, so the widget is checked again.
        if (m_impl->widget) m_impl->widget->update();
    }
}

BOOL CWnd::RedrawWindow(const RECT* rect, void*, UINT flags)
{
    if (!m_impl->widget) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_ALLCHILDREN) {
        // Descendants are invalidated in full, whatever rectangle was passed, and the immediate
        // update below covers only this window.
        for (QWidget* child : m_impl->widget->findChildren<QWidget*>()) {
            if (CWnd* wnd = WndFromWidget(child)) wnd->Invalidate();
        }
    }
    if (flags & RDW_UPDATENOW) UpdateWindow();
    return TRUE;
}

// The window owns the returned DC, which lives until ReleaseDC or the window's end. For a native
// control it is a DC not tied to the control, so drawing on it does not show there.
CDC* CWnd::GetDC()
{
    QWidget* w = m_impl->widget;
    if (!w) return nullptr;
    auto dc = std::make_unique<CDC>();
    if (m_impl->custom) {
        m_impl->PaintSurface();
        BeginWindowDC(*dc, *m_impl);
    } else {
        dc->CreateCompatibleDC(nullptr);
    }
    CDC* raw = dc.get();
    m_impl->clientDCs.push_back(std::move(dc));
    return raw;
}

// Deletes the DC, so the pointer is dead afterwards. Returns 0 for a DC that did not come from
// this window.
int CWnd::ReleaseDC(CDC* dc)
{
    auto& list = m_impl->clientDCs;
    auto it = std::find_if(list.begin(), list.end(), [dc](const auto& p) { return p.get() == dc; });
    if (it == list.end()) return 0;
    list.erase(it);
    if (QWidget* w = m_impl->widget) w->update();  // show what was drawn; no repaint needed
    return 1;
}

// ---- mouse -----------------------------------------------------------------------------------
CWnd* CWnd::SetCapture()
{
    CWnd* previous = GetCapture();
    // The old holder is told while it still has the capture; taking it again from the same window
    // sends nothing.
    if (previous && previous != this)
        WndImpl::Dispatch(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(m_hWnd));
    g_capture = m_hWnd;
    if (QWidget* w = m_impl->widget; w && !UsesOffscreenPlatform() && w->isVisible()) w->grabMouse();
    return previous;
}

CWnd* CWnd::GetCapture() { return CWnd::FromHandle(g_capture); }

BOOL CWnd::ReleaseCapture()
{
    CWnd* wnd = GetCapture();
    // Cleared before the message goes out, so a WM_CAPTURECHANGED handler sees no capture and may
    // call ReleaseCapture again without a loop.
    g_capture = nullptr;
    if (!wnd) return TRUE;
    if (QWidget* w = wnd->m_impl->widget; w && QWidget::mouseGrabber() == w) w->releaseMouse();
    WndImpl::Dispatch(wnd, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// ---- timers ----------------------------------------------------------------------------------
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*)
{
    QWidget* w = m_impl->widget;
    if (!w) return 0;
    // Setting an id that is already running replaces that timer.
    KillTimer(id);
    if (g_timerDriver) {
        // The null entry marks the id as running, so KillTimer and Unbind know to stop it in the
        // driver.
        m_impl->timers[id] = nullptr;
        g_timerDriver->StartTimer(m_hWnd, id, elapseMs);
        return id;
    }
    auto* timer = new QTimer(w);
    const HWND hwnd = m_hWnd;
    // The handle is looked up at each tick, so a tick after the window has gone does nothing.
    QObject::connect(timer, &QTimer::timeout, [hwnd, id] {
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) WndImpl::Dispatch(wnd, WM_TIMER, id, 0);
    });
    // An interval of 0 is raised to 1 millisecond.
    timer->start(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    m_impl->timers[id] = timer;
    return id;
}

// Returns FALSE if the id is not running, which SetTimer relies on when it calls this for a new
// id.
BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end()) return FALSE;
    if (g_timerDriver) g_timerDriver->StopTimer(m_hWnd, id);
    delete it->second.data();
    m_impl->timers.erase(it);
    return TRUE;
}

// ---- messages --------------------------------------------------------------------------------
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep)
{
    QWidget* w = m_impl->widget;
    if (!w) return;
    // Handles are gathered before anything is sent, because a handler may create or destroy
    // windows and so change the child list. The window itself is not among the targets.
    std::vector<HWND> targets;
    const auto options = deep ? Qt::FindChildrenRecursively : Qt::FindDirectChildrenOnly;
    for (QWidget* child : w->findChildren<QWidget*>(QString(), options)) {
        if (CWnd* wnd = WndFromWidget(child)) targets.push_back(wnd->m_hWnd);
    }
    for (HWND hwnd : targets)
        ::SendMessage(hwnd, message, wParam, lParam);
}

const MSG* CWnd::GetCurrentMessage() const { return m_impl->currentMsg; }

// One handler per message: mapping it again replaces the earlier one. The notification maps below
// append instead, so they can hold several entries for the same code and id.
void CWnd::MapMessage(UINT message, MessageHandler handler) { m_impl->messageMap[message] = std::move(handler); }

void CWnd::MapControlNotify(UINT code, UINT id, std::function<void()> handler)
{
    m_impl->controlNotifyMap.push_back({code, id, std::move(handler)});
}

void CWnd::MapNotify(UINT code, UINT id, std::function<void(NMHDR*, LRESULT*)> handler)
{
    m_impl->notifyMap.push_back({code, id, std::move(handler)});
}

void CWnd::MapReflectedCommand(UINT code, std::function<void()> handler)
{
    // The control handles its own notification here, so there is no id to tell apart and the field
    // is just 0.
    m_impl->reflectedCommands.push_back({code, 0, std::move(handler)});
}

void CWnd::MapReflectedNotify(UINT code, std::function<void(NMHDR*, LRESULT*)> handler)
{
    m_impl->reflectedNotifies.push_back({code, 0, std::move(handler)});
}

// An unknown handle gives 0, the same as a window whose id is 0.
int GetDlgCtrlID(HWND hwnd)
{
    const CWnd* wnd = CWnd::FromHandle(hwnd);
    return wnd ? wnd->GetDlgCtrlID() : 0;
}
