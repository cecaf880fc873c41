// From toolkit events to window messages: the application-wide router, the custom window
// widget, and the dispatch every message goes through.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include "platform/ui/CDC.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/internal/GdiImpl.h"
#include "platform/ui/internal/WndImpl.h"

namespace vyn::ui {
bool DeliverDrop(CWnd* wnd, const QDropEvent* e);
namespace {

int g_dispatchDepth = 0;
HWND g_cursorTarget = nullptr;

UINT KeyFlagsFromModifiers(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (mods & Qt::ControlModifier) flags |= MK_CONTROL;
    return flags;
}

UINT MouseMessage(const QMouseEvent* e)
{
    const bool press = e->type() == QEvent::MouseButtonPress;
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    switch (e->button()) {
    case Qt::LeftButton: return dbl ? WM_LBUTTONDBLCLK : press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton: return dbl ? WM_RBUTTONDBLCLK : press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return dbl ? WM_MBUTTONDBLCLK : press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return WM_NULL;
    }
}

}  // namespace

UINT VirtualKeyFromQt(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    default: return 0;
    }
}

int QtKeyFromVirtualKey(UINT vk)
{
    for (int key : {Qt::Key_Backspace, Qt::Key_Tab,    Qt::Key_Return, Qt::Key_Shift,  Qt::Key_Control,
                    Qt::Key_Alt,       Qt::Key_Escape, Qt::Key_Space,  Qt::Key_PageUp, Qt::Key_PageDown,
                    Qt::Key_End,       Qt::Key_Home,   Qt::Key_Left,   Qt::Key_Up,     Qt::Key_Right,
                    Qt::Key_Down,      Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Plus,   Qt::Key_Minus}) {
        if (VirtualKeyFromQt(key) == vk) return key;
    }
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    return 0;
}

int GlobalDispatchDepth() { return g_dispatchDepth; }

CWnd* WindowFromScreenPoint(const QPoint& global)
{
    QWidget* top = TopLevelWidgetAt(global);
    if (!top) return nullptr;
    QWidget* inner = top->childAt(top->mapFromGlobal(global));
    // A disabled child passes the pointer to its parent; a disabled top-level window takes none.
    for (QWidget* w = inner ? inner : top; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->isEnabled()) continue;
        if (CWnd* wnd = WndFromWidget(w, true)) return wnd;
    }
    return nullptr;
}

void SetCursorTarget(CWnd* wnd) { g_cursorTarget = wnd ? wnd->m_hWnd : nullptr; }
CWnd* CursorTarget() { return CWnd::FromHandle(g_cursorTarget); }

LRESULT WndImpl::Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, bool* defaulted)
{
    WndImpl& impl = *wnd->m_impl;
    const std::shared_ptr<bool> alive = impl.alive;
    MSG msg;
    msg.hwnd = wnd->m_hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    const MSG* outerMsg = impl.currentMsg;
    const bool outerDefault = impl.defaultCalled;
    impl.currentMsg = &msg;
    impl.defaultCalled = false;
    ++impl.depth;
    ++g_dispatchDepth;
    // The window's code finds its own module's resources while it handles the message.
    const HINSTANCE outerModule = CurrentResourceModule();
    if (impl.resourceModule) SetCurrentResourceModule(impl.resourceModule);
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    SetCurrentResourceModule(outerModule);
    --g_dispatchDepth;
    if (!*alive) {  // the handler deleted the window object
        if (defaulted) *defaulted = false;
        return result;
    }
    --impl.depth;
    if (defaulted) *defaulted = impl.defaultCalled;
    impl.currentMsg = outerMsg;
    impl.defaultCalled = outerDefault;
    return result;
}

namespace {
// Frame thicknesses of the desktop's classic look, in pixels.
constexpr int kThinBorder = 1;   // WS_BORDER
constexpr int kDialogFrame = 3;  // WS_DLGFRAME
constexpr int kSizingFrame = 4;  // WS_THICKFRAME
constexpr int kClientEdge = 2;   // WS_EX_CLIENTEDGE, inside the others
constexpr COLORREF kWindowFrameColour = RGB(0, 0, 0);

// Draws one ring of a frame and moves `r` one pixel inwards.
void DrawRing(QPainter& p, QRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), ToQColor(topLeft));
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), ToQColor(topLeft));
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(bottomRight));
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), ToQColor(bottomRight));
    r.adjust(1, 1, -1, -1);
}
}  // namespace

int WndImpl::FrameWidth() const
{
    // Children and captioned windows keep the frame the toolkit gives them.
    if (!custom || (style & WS_CHILD) || (style & WS_CAPTION) == WS_CAPTION) return 0;
    int width = 0;
    if (style & WS_THICKFRAME)
        width = kSizingFrame;
    else if (style & WS_DLGFRAME)
        width = kDialogFrame;
    else if (style & WS_BORDER)
        width = kThinBorder;
    if (exStyle & WS_EX_CLIENTEDGE) width += kClientEdge;
    return width;
}

QRect WndImpl::FramedArea() const
{
    if (!widget) return {};
    const int frame = FrameWidth();
    return widget->rect().adjusted(frame, frame, -frame, -frame);
}

void WndImpl::DrawFrame()
{
    if (surface.isNull() || FrameWidth() == 0) return;
    QPainter p(&surface);
    QRect r = surface.rect();
    if (style & (WS_THICKFRAME | WS_DLGFRAME)) {
        const int rings = (style & WS_THICKFRAME) ? kSizingFrame : kDialogFrame;
        DrawRing(p, r, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        DrawRing(p, r, GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DSHADOW));
        for (int ring = 2; ring < rings; ++ring)
            DrawRing(p, r, GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_3DFACE));
    } else if (style & WS_BORDER) {
        DrawRing(p, r, kWindowFrameColour, kWindowFrameColour);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        DrawRing(p, r, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
        DrawRing(p, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
}

QRect WndImpl::ClientQRect() const
{
    if (!widget) return {};
    QRect r = FramedArea();
    if (scroll[SB_VERT].visible) r.setRight(r.right() - GetSystemMetrics(SM_CXVSCROLL));
    if (scroll[SB_HORZ].visible) r.setBottom(r.bottom() - GetSystemMetrics(SM_CYHSCROLL));
    return r;
}

void WndImpl::PaintSurface()
{
    if (widget) PaintSurface(QRegion(widget->rect()));
}

void WndImpl::PaintSurface(const QRegion& wanted)
{
    if (!widget || !custom) return;
    const QSize size = widget->size();
    if (surface.size() != size) {
        // A new size's pixels get the background as they are first painted: the memory behind a
        // window's children is never touched, nor are parts not yet shown.
        surface = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        unfilled = QRegion(surface.rect());
        dirty = QRegion(widget->rect());
        eraseRequested = true;
    }
    if (dirty.isEmpty() || paintPainter) return;
    const QRegion region = dirty.intersected(wanted);
    if (region.isEmpty()) return;
    const bool erase = eraseRequested;
    dirty -= region;
    eraseRequested = erase && !dirty.isEmpty();  // the rest was asked to be erased as well
    QPainter painter(&surface);
    if (const QRegion fresh = unfilled.intersected(region); !fresh.isEmpty()) {
        const QColor colour = ToQColor(background == kNoBackground ? GetSysColor(COLOR_WINDOW) : background);
        for (const QRect& r : fresh)
            painter.fillRect(r, colour);
        unfilled -= fresh;
    }
    // The window paints its client area in client coordinates; the frame is ours.
    const QRegion clientRegion = region.intersected(FramedArea());
    const QPoint origin = ClientOrigin();
    painter.setClipRegion(clientRegion);
    painter.translate(origin);
    CDC dc;
    dc.AttachPainter(&painter, &surface);
    dc.Impl().deviceOrigin = origin;
    paintPainter = &painter;
    paintDC = &dc;
    const std::shared_ptr<bool> stillAlive = alive;
    paintRect = FromQRect(clientRegion.boundingRect().translated(-origin));
    if (erase) Dispatch(self, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    if (*stillAlive && widget) Dispatch(self, WM_PAINT, 0, 0);
    if (!*stillAlive) return;
    paintPainter = nullptr;
    paintDC = nullptr;
    painter.end();
    DrawFrame();
}

bool WndImpl::PaintNative(CWnd* wnd, QWidget* widget, const QRegion& region)
{
    WndImpl& impl = *wnd->m_impl;
    if (impl.paintPainter) return false;  // a paint pass of this window is under way
    // Drawn off screen first: only a window that really paints replaces the control's pixels.
    QImage image(widget->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // What the class leaves unpainted shows the control's background, never the image's old memory.
    image.fill(widget->palette().color(widget->backgroundRole()));
    QPainter painter(&image);
    painter.setClipRegion(region);
    CDC dc;
    dc.AttachPainter(&painter, &image);
    impl.paintPainter = &painter;
    impl.paintDC = &dc;
    impl.paintRect = FromQRect(region.boundingRect());
    const std::shared_ptr<bool> stillAlive = impl.alive;
    bool defaulted = true;
    Dispatch(wnd, WM_PAINT, 0, 0, &defaulted);
    if (!*stillAlive) return true;
    impl.paintPainter = nullptr;
    impl.paintDC = nullptr;
    painter.end();
    if (defaulted) return false;
    QPainter screen(widget);
    screen.setClipRegion(region);
    screen.drawImage(0, 0, image);
    return true;
}

QRegion WndImpl::UncoveredRegion() const
{
    if (!widget) return {};
    QRegion uncovered(widget->rect());
    for (const WidgetHost* child : widget->findChildren<WidgetHost*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden() && !child->isWindow()) uncovered -= child->geometry();
    return uncovered;
}

WidgetHost::WidgetHost(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), hwnd(wnd->m_hWnd)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void WidgetHost::paintEvent(QPaintEvent* event)
{
    CWnd* wnd = WndFromWidget(this);
    if (wnd) {
        WndImpl& impl = wnd->Impl();
        impl.PaintSurface(event->region());
        if (!impl.surface.isNull()) {
            QPainter screen(this);
            screen.setClipRegion(event->region());
            screen.drawImage(0, 0, impl.surface);
            return;
        }
    }
    QPainter screen(this);
    screen.fillRect(event->rect(), Qt::white);
}

void WidgetHost::resizeEvent(QResizeEvent* event)
{
    CWnd* wnd = WndFromWidget(this);
    if (!wnd) return;
    WndImpl& impl = wnd->Impl();
    // Rendering a hidden window repeats its pending resize: only a real change counts.
    if (event->size() == impl.lastSize) return;
    impl.lastSize = event->size();
    impl.LayoutScrollBars();
    const QRect client = impl.ClientQRect();
    // Class styles CS_HREDRAW/CS_VREDRAW and growing windows both need a full repaint here.
    impl.dirty = QRegion(rect());
    impl.eraseRequested = true;
    WndImpl::Dispatch(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
}

namespace {

// Propagated events reach the filter once per ancestor; each is turned into one message only.
struct SeenEvent {
    QEvent::Type type = QEvent::None;
    quint64 timestamp = 0;
    QPointer<QObject> receiver;
    bool IsRepeat(const QInputEvent* e, const QObject* obj) const
    {
        // A propagated mouse event is a copy (another address), and a new event object often
        // reuses the last one's address (both on the stack): the same kind and time tell a
        // propagated event from a new one, and only a parent sees it again.
        if (e->type() != type || e->timestamp() != timestamp) return false;
        if (!receiver || obj == receiver.data() || !obj->isWidgetType()) return false;
        const QWidget* first = qobject_cast<const QWidget*>(receiver.data());
        return first && static_cast<const QWidget*>(obj)->isAncestorOf(first);
    }
    void Remember(const QInputEvent* e, QObject* obj)
    {
        type = e->type();
        timestamp = e->timestamp();
        receiver = obj;
    }
};

class EventRouter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (!obj->isWidgetType()) return false;
        NoteRaise(static_cast<QWidget*>(obj), ev->type());
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return RouteMouse(obj, static_cast<QMouseEvent*>(ev));
        case QEvent::Wheel: return RouteWheel(obj, static_cast<QWheelEvent*>(ev));
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return RouteKey(obj, static_cast<QKeyEvent*>(ev));
        case QEvent::ContextMenu: return RouteContextMenu(obj, static_cast<QContextMenuEvent*>(ev));
        case QEvent::FocusIn:
        case QEvent::FocusOut: return RouteFocus(obj, ev);
        case QEvent::Resize: return RouteNativeResize(obj);
        case QEvent::Paint: return RouteNativePaint(obj, static_cast<QPaintEvent*>(ev));
        case QEvent::Show:
        case QEvent::Hide: return RouteShow(obj, ev->type() == QEvent::Show);
        case QEvent::Close: return RouteClose(obj, ev);
        case QEvent::DragEnter:
        case QEvent::DragMove: return RouteDragOver(obj, static_cast<QDropEvent*>(ev));
        case QEvent::Drop: return RouteDrop(obj, static_cast<QDropEvent*>(ev));
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: return RouteActivate(obj, ev->type() == QEvent::WindowActivate);
        default: return false;
        }
    }

private:
    SeenEvent m_seen;

    // A window the window system shows or activates goes above the others.
    static void NoteRaise(QWidget* widget, QEvent::Type type)
    {
        if ((type == QEvent::Show || type == QEvent::WindowActivate) && widget->isWindow()) NoteWindowRaised(widget);
    }

    // Pre-translation runs from the window the message is for up to its top-level window, and
    // stops there: an owned window (a modal dialog) does not pass messages to its owner. Then
    // the application's. True when one of them took the message (or destroyed the window).
    static bool PreTranslate(CWnd* target, MSG& msg)
    {
        const HWND hwnd = msg.hwnd;
        for (CWnd* w = target; w; w = w->GetParent()) {
            const bool topLevel = WidgetOf(w) && WidgetOf(w)->isWindow();
            if (w->PreTranslateMessage(&msg)) return true;
            if (!::IsWindow(hwnd) || topLevel) break;
        }
        if (!::IsWindow(hwnd)) return true;
        return PreTranslateHook() && PreTranslateHook()(&msg);
    }

    static bool IsCustom(CWnd* wnd) { return wnd->Impl().custom; }

    // The toolkit sends moves and the release to the widget that took the press; without
    // capture those belong to the window under the pointer. Tells whether this event is such
    // a one, going elsewhere than where the pointer is.
    static bool IsImplicitlyGrabbed(QObject* obj, const QMouseEvent* e)
    {
        const bool dragging = e->type() == QEvent::MouseMove && e->buttons() != Qt::NoButton;
        if (!dragging && e->type() != QEvent::MouseButtonRelease) return false;
        return WindowFromScreenPoint(e->globalPosition().toPoint()) != WndFromWidget(obj, true);
    }

    bool RouteMouse(QObject* obj, QMouseEvent* e)
    {
        // The menu bar is the toolkit's own: a click on a title opens its menu there; as a message
        // of the frame it would be taken by the frame's handling instead.
        if (qobject_cast<QMenuBar*>(obj)) return false;
        if (m_seen.IsRepeat(e, obj)) return false;
        m_seen.Remember(e, obj);
        const InputScope input(e->modifiers(), e->buttons());
        CWnd* target = CWnd::GetCapture();
        const bool captured = target != nullptr;
        const bool regrabbed = !captured && IsImplicitlyGrabbed(obj, e);
        if (regrabbed)
            target = WindowFromScreenPoint(e->globalPosition().toPoint());
        else if (!captured)
            target = WndFromWidget(obj, true);
        if (!target || !WidgetOf(target)) return false;
        const UINT message = e->type() == QEvent::MouseMove ? WM_MOUSEMOVE : MouseMessage(e);
        if (message == WM_NULL) return false;
        const QPoint local =
            WidgetOf(target)->mapFromGlobal(e->globalPosition().toPoint()) - target->Impl().ClientOrigin();
        const UINT flags = KeyFlagsFromModifiers(e->modifiers(), e->buttons());
        const HWND hwnd = target->m_hWnd;
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = message;
        msg.wParam = flags;
        msg.lParam = MAKELPARAM(local.x(), local.y());
        msg.pt = POINT{e->globalPosition().toPoint().x(), e->globalPosition().toPoint().y()};
        // Mouse messages pass the same pre-translation as keys (dialogs relay them to tooltips).
        if (PreTranslate(target, msg)) return true;
        if (message == WM_MOUSEMOVE) UpdateWindowTips(target, msg);
        target = CWnd::FromHandle(hwnd);
        if (!target) return true;
        SetCursorTarget(target);
        if (!captured && (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)) {
            WndImpl::Dispatch(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, message));
            if (!::IsWindow(hwnd)) return true;
        }
        bool defaulted = false;
        const bool custom = IsCustom(target);
        WndImpl::Dispatch(target, message, flags, MAKELPARAM(local.x(), local.y()), &defaulted);
        // The pressed widget still gets its own release, so a native control does not stay down.
        if (regrabbed) return false;
        if (custom || captured) return true;
        return !defaulted && ::IsWindow(hwnd);
    }

    bool RouteWheel(QObject* obj, QWheelEvent* e)
    {
        if (m_seen.IsRepeat(e, obj)) return false;
        m_seen.Remember(e, obj);
        CWnd* target = WndFromWidget(obj, true);
        if (!target) return false;
        const InputScope input(e->modifiers(), e->buttons());
        const QPoint global = e->globalPosition().toPoint();
        const UINT flags = KeyFlagsFromModifiers(e->modifiers(), e->buttons());
        const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        bool defaulted = false;
        WndImpl::Dispatch(target, WM_MOUSEWHEEL, MAKEWPARAM(flags, delta), MAKELPARAM(global.x(), global.y()),
                          &defaulted);
        return IsCustom(target) || !defaulted;
    }

    bool RouteKey(QObject* obj, QKeyEvent* e)
    {
        if (DeliveringDefaultInput() || m_seen.IsRepeat(e, obj)) return false;
        m_seen.Remember(e, obj);
        CWnd* target = WndFromWidget(obj, true);
        if (!target) return false;
        const InputScope input(e->modifiers(), QGuiApplication::mouseButtons());
        const HWND hwnd = target->m_hWnd;
        const bool down = e->type() == QEvent::KeyPress;
        const UINT vk = VirtualKeyFromQt(e->key());
        constexpr LPARAM kRepeatOne = 1;
        constexpr LPARAM kReleasedBits = static_cast<LPARAM>(0xC0000000u);
        MSG msg;
        msg.hwnd = hwnd;
        msg.message = down ? WM_KEYDOWN : WM_KEYUP;
        msg.wParam = vk;
        msg.lParam = kRepeatOne | (down ? 0 : kReleasedBits);
        if (vk != 0 && PreTranslate(target, msg)) return true;
        target = CWnd::FromHandle(hwnd);
        if (!target) return true;
        const bool custom = IsCustom(target);
        bool defaulted = true;
        if (vk != 0) WndImpl::Dispatch(target, msg.message, msg.wParam, msg.lParam, &defaulted);
        if (!custom && !defaulted) return true;
        const QString text = e->text();
        if (down && !text.isEmpty() && ::IsWindow(hwnd)) {
            bool charDefaulted = true;
            RoutedKey routed{obj, e, hwnd, false};
            RoutedKey* const outer = std::exchange(CurrentRoutedKey(), &routed);
            for (QChar ch : text)
                WndImpl::Dispatch(target, WM_CHAR, ch.unicode(), kRepeatOne, &charDefaulted);
            CurrentRoutedKey() = outer;
            // The default handling applied the key already (a handler called Default()).
            if (routed.applied) return true;
            if (!custom && !charDefaulted) return true;
        }
        return custom;
    }

    bool RouteContextMenu(QObject* obj, QContextMenuEvent* e)
    {
        if (m_seen.IsRepeat(e, obj)) return false;
        m_seen.Remember(e, obj);
        CWnd* target = WndFromWidget(obj, true);
        if (!target) return false;
        const QPoint global = e->globalPos();
        bool defaulted = false;
        WndImpl::Dispatch(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target->m_hWnd),
                          MAKELPARAM(global.x(), global.y()), &defaulted);
        return IsCustom(target) || !defaulted;
    }

    static bool RouteFocus(QObject* obj, QEvent* e)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd) return false;
        WndImpl::Dispatch(wnd, e->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        return false;
    }

    static bool RouteNativeResize(QObject* obj)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd || IsCustom(wnd)) return false;
        const QSize s = static_cast<QWidget*>(obj)->size();
        WndImpl::Dispatch(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.width(), s.height()));
        return false;
    }

    // A native control that a class took over and paints itself (a label in its own colours):
    // the class's OnPaint draws it; one that leaves WM_PAINT to the default lets Qt paint it.
    static bool RouteNativePaint(QObject* obj, QPaintEvent* event)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd || IsCustom(wnd) || !wnd->Impl().subclassed) return false;
        return WndImpl::PaintNative(wnd, static_cast<QWidget*>(obj), event->region());
    }

    static bool RouteShow(QObject* obj, bool show)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd) return false;
        WndImpl::Dispatch(wnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        return false;
    }

    static bool RouteDragOver(QObject* obj, QDropEvent* e)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd || !static_cast<QWidget*>(obj)->acceptDrops() || !e->mimeData()->hasUrls()) return false;
        e->acceptProposedAction();
        return true;
    }

    static bool RouteDrop(QObject* obj, QDropEvent* e)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd || !static_cast<QWidget*>(obj)->acceptDrops()) return false;
        if (!DeliverDrop(wnd, e)) return false;
        e->acceptProposedAction();
        return true;
    }

    static bool RouteActivate(QObject* obj, bool active)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd || !static_cast<QWidget*>(obj)->isWindow()) return false;
        constexpr WPARAM kActive = 1, kInactive = 0;
        WndImpl::Dispatch(wnd, WM_ACTIVATE, active ? kActive : kInactive, 0);
        return false;
    }

    static bool RouteClose(QObject* obj, QEvent* e)
    {
        CWnd* wnd = WndFromWidget(obj);
        if (!wnd || !IsCustom(wnd)) return false;
        // The window decides: WM_CLOSE's default handling destroys it.
        e->ignore();
        WndImpl::Dispatch(wnd, WM_CLOSE, 0, 0);
        return true;
    }
};

}  // namespace

PreTranslateFn& PreTranslateHook()
{
    static PreTranslateFn hook = nullptr;
    return hook;
}

void InstallEventRouter()
{
    static EventRouter* router = nullptr;
    if (router) return;
    router = new EventRouter;
    qApp->installEventFilter(router);
}

}  // namespace vyn::ui
