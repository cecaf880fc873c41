#pragma once
// Inside the UI layer only: what a CWnd keeps about its widget, and the widget kind that custom
// windows are made of. Qt types are allowed here and nowhere in the layer's public headers.
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

namespace vyn::ui {

constexpr COLORREF kNoBackground = 0xFFFFFFFF;

// The one colour conversion between COLORREF (0x00BBGGRR) and the toolkit.
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}
inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline CPoint FromQPoint(const QPoint& p) { return {p.x(), p.y()}; }
inline CRect FromQRect(const QRect& r) { return CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
QString ToQString(const char* utf8);
CString FromQString(const QString& text);

struct ScrollState {
    SCROLLINFO info;
    QPointer<QScrollBar> bar;
    bool visible = false;
};

struct CommandEntry {
    UINT first = 0;
    UINT last = 0;
    std::function<void(UINT)> handler;
};
struct NotifyEntry {
    UINT code = 0;
    UINT id = 0;
    std::function<void(NMHDR*, LRESULT*)> handler;
};
struct ControlNotifyEntry {
    UINT code = 0;
    UINT id = 0;
    std::function<void()> handler;
};

struct WndImpl {
    explicit WndImpl(CWnd* owner) : self(owner) {}

    CWnd* self;
    QPointer<QWidget> widget;
    bool custom = false;      // our own painted widget (not a native control)
    bool subclassed = false;  // a native control a class took over (SubclassWindow)
    QMetaObject::Connection destroyedLink;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    UINT id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;  // owner of a popup
    HINSTANCE resourceModule = nullptr;
    CFont* font = nullptr;
    bool redrawEnabled = true;

    // Custom painting: the window's pixels, what needs painting, the painter of a paint pass.
    QImage surface;
    QRegion unfilled;  // the surface's pixels not painted since it took its size
    QSize lastSize;
    QRegion dirty;
    bool eraseRequested = true;
    COLORREF background = 0x00FFFFFF;
    HCURSOR classCursor = nullptr;
    QPainter* paintPainter = nullptr;
    CRect paintRect;
    CDC* paintDC = nullptr;
    std::vector<std::unique_ptr<CDC>> clientDCs;

    // Dispatch state
    const MSG* currentMsg = nullptr;
    bool defaultCalled = false;
    int depth = 0;

    std::map<UINT_PTR, QPointer<QObject>> timers;
    ScrollState scroll[2];

    std::map<UINT, CWnd::MessageHandler> messageMap;
    std::vector<ControlNotifyEntry> controlNotifyMap;
    std::vector<NotifyEntry> notifyMap;
    std::vector<ControlNotifyEntry> reflectedCommands;
    std::vector<NotifyEntry> reflectedNotifies;
    bool toolTipsEnabled = false;

    // Runs one message through the window: pre-translation is the caller's, then WindowProc.
    // Sets *defaulted when a handler asked for the default handling.
    // Binds a widget made elsewhere to `wnd` (CWnd::Attach is the layer's own).
    static BOOL AttachWidget(CWnd* wnd, QWidget* widget, UINT id) { return wnd->Attach(widget, id); }
    static LRESULT Dispatch(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam, bool* defaulted = nullptr);
    // Binds an existing widget to the window (handle, property, destruction link).
    void Bind(QWidget* w, bool isCustom);
    // The widget is gone or going: WM_DESTROY already sent; forget it and tell the object.
    void Finalize();
    // Parts the object from its widget: the handle is released, timers stop, capture ends and the
    // widget forgets the object. Returns the widget, which lives on (or nullptr). The one teardown
    // shared by the widget's end (Finalize), the object's end and Detach.
    QWidget* Unbind();
    // Paints invalid parts of a custom window onto its surface now: all of them, or those within
    // `wanted` (in widget coordinates); the others stay invalid.
    void PaintSurface();
    void PaintSurface(const QRegion& wanted);
    // A paint pass of a subclassed native control: its WM_PAINT draws `region` (widget
    // coordinates) onto the control. False when the window left WM_PAINT to the default: the
    // control paints itself as usual.
    static bool PaintNative(CWnd* wnd, QWidget* widget, const QRegion& region);
    // The widget less its shown children of our own, which paint all their pixels themselves.
    QRegion UncoveredRegion() const;
    // A top-level window without a caption draws its own frame (WS_BORDER, WS_DLGFRAME,
    // WS_THICKFRAME, WS_EX_CLIENTEDGE); its client area starts inside it.
    PLATFORM_API int FrameWidth() const;
    QPoint ClientOrigin() const { return QPoint(FrameWidth(), FrameWidth()); }
    QRect FramedArea() const;   // the widget inside the frame, in widget coordinates
    QRect ClientQRect() const;  // ... less the scroll bars
    void DrawFrame();
    void LayoutScrollBars();
};

// The custom window widget: keeps a surface the window's CDC draws on; Qt only shows it.
class WidgetHost : public QWidget {
public:
    WidgetHost(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags);
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Finds the window of a widget (the widget itself or, for inner parts of a native control,
// its nearest bound ancestor).
PLATFORM_API CWnd* WndFromWidget(const QObject* widget, bool searchAncestors = false);
PLATFORM_API QWidget* WidgetOf(const CWnd* wnd);
// Brings a widget above its siblings. A window of its own is left where it is on the offscreen
// platform, which keeps no stacking order and prints a warning for every raise (on plugrun's
// terminal, say).
PLATFORM_API void RaiseWidget(QWidget* widget);
HWND RegisterHandle(CWnd* wnd);
void UnregisterHandle(HWND hwnd);
int GlobalDispatchDepth();
void SetCursorTarget(CWnd* wnd);
QCursor CursorFrom(HCURSOR cursor);
// Our visible top-level widget at a screen point (an open menu first, then those that stay on top,
// then by the window system's stacking), and the deepest enabled window there, as the desktop finds
// the window under the pointer.
QWidget* TopLevelWidgetAt(const QPoint& global);
// The order our top-level windows were raised in, for platforms that keep no stacking of their own
// (the offscreen one): a window raised, shown or activated goes above the others, one lowered below.
void NoteWindowRaised(QWidget* window);
void NoteWindowLowered(QWidget* window);
CWnd* WindowFromScreenPoint(const QPoint& global);
// Runs the idle handlers when real events arrived since they last ran (the loops call it
// before they wait).
void RunIdleWorkIfDue();
// Where a child widget's parent window has its client origin (inside a parent's frame).
QPoint ParentClientOrigin(const QWidget* widget);
// A DC on a window's pixels in client coordinates: the paint pass's painter when one runs.
void BeginWindowDC(CDC& dc, WndImpl& wnd);
// Destroys a window and every bound window inside its widget, in the library's order.
void DestroyWidgetTree(QWidget* widget);
void InstallEventRouter();

}  // namespace vyn::ui
namespace vyn::ui {
void SetHandleProperty(QWidget* widget, HWND hwnd);
}
namespace vyn::ui {
// The application's pre-translation (accelerators and the like), after the windows' own.
using PreTranslateFn = bool (*)(MSG*);
PreTranslateFn& PreTranslateHook();
UINT VirtualKeyFromQt(int key);
PLATFORM_API int QtKeyFromVirtualKey(UINT vk);
CWnd* CursorTarget();
}  // namespace vyn::ui
class CFont;
namespace vyn::ui {
CString WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const CString& text);
// The text as a static control shows it: "&" marks the next character as the mnemonic and is not
// drawn ("&&" is one literal ampersand).
QString StripMnemonics(const QString& text);
// Set on a label that shows its text without the mnemonic markers (a static without SS_NOPREFIX).
inline constexpr char kMnemonicLabel[] = "vynMnemonics";
QFont QFontOf(const CFont& font);
}  // namespace vyn::ui
namespace vyn::ui {
// The modifier keys and buttons of the input event being dispatched (GetKeyState answers from
// them, so synthetic and real events agree); cleared when no event is being handled.
struct InputState {
    bool valid = false;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
};
InputState& CurrentInput();
class InputScope {
public:
    InputScope(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) : m_saved(CurrentInput())
    {
        CurrentInput() = InputState{true, mods, buttons};
    }
    ~InputScope() { CurrentInput() = m_saved; }

private:
    InputState m_saved;
};
}  // namespace vyn::ui
namespace vyn::ui {
// The default handling of a message by a native control, where the toolkit's own does not
// already do it: focus notifications to the parent, a character applied at once.
LRESULT NativeDefault(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// The key event the router is turning into WM_CHAR now, so that the default handling applies
// the key itself (and the router then drops it).
struct RoutedKey {
    QObject* receiver = nullptr;
    const QKeyEvent* event = nullptr;
    HWND hwnd = nullptr;
    bool applied = false;
};
RoutedKey*& CurrentRoutedKey();
// Set while the layer hands an input event to a widget itself: the router lets it pass.
bool& DeliveringDefaultInput();
// Mouse moves over a window's children show the tips of the window that enabled them.
void UpdateWindowTips(CWnd* target, const MSG& msg);
}  // namespace vyn::ui
class CView;
struct AFX_CMDHANDLERINFO;
namespace vyn::ui {
// The view's print commands when the view maps none of them (the class library's print flow).
BOOL RunDefaultPrintCommand(CView* view, UINT id, int code, AFX_CMDHANDLERINFO* info);
}  // namespace vyn::ui
