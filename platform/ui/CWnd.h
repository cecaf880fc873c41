#pragma once
// CWnd: a window in the class library's shape over a toolkit widget. The object holds its widget
// through a guarded pointer: destroying the window (or its parent) leaves the object alive with
// m_hWnd cleared, and the toolkit never deletes a CWnd.
#include <functional>
#include <memory>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/core/Types.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/UiApp.h"

class CDC;
class CFont;
class QWidget;  // made and used inside the layer only; its header is never included here
struct HELPINFO;
class CScrollBar;
class CMenu;

namespace vyn::ui {
struct WndImpl;
class WidgetHost;
}  // namespace vyn::ui

class PLATFORM_API CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // Places for SetWindowPos's insert-after argument.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // Creation. `className` is informative (the layer has one kind of custom window); WS_CHILD
    // makes a child of `parent`, WS_POPUP a top-level window owned by it.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                          CWnd* parentOrOwner, UINT id);
    virtual BOOL DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

    // Placement
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;  // screen coordinates
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    BOOL SetForegroundWindow();

    // Family
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int id) const;
    // The child at a point of the client area: this window when none is there, null outside.
    CWnd* ChildWindowFromPoint(POINT point, UINT flags = 0) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    void SetDlgItemText(int id, LPCTSTR text);
    UINT GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;

    // State
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    void SetRedraw(BOOL redraw = TRUE);

    // Painting
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    // Mouse
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static BOOL ReleaseCapture();

    // Timers: WM_TIMER reaches OnTimer with the id.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unusedCallback = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // Scroll bars of the window itself (WS_HSCROLL/WS_VSCROLL): 32-bit range, page, thumb tracking.
    BOOL SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minPos, int* maxPos) const;
    void ShowScrollBar(UINT bar, BOOL show = TRUE);

    // Messages: sends run the handler before they return, from any thread.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);

    // The window's dispatch: pre-translation, then WindowProc, which calls OnWndMsg's handlers.
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();  // the default handling of the message being dispatched
    const MSG* GetCurrentMessage() const;

    // Runtime message map: handlers per message and per notification (commands: CCmdTarget).
    using MessageHandler = std::function<LRESULT(WPARAM, LPARAM)>;
    void MapMessage(UINT message, MessageHandler handler);
    void MapControlNotify(UINT code, UINT id, std::function<void()> handler);           // WM_COMMAND codes
    void MapNotify(UINT code, UINT id, std::function<void(NMHDR*, LRESULT*)> handler);  // WM_NOTIFY
    // Reflection: what a control tells its parent reaches the control first. A handler mapped
    // here takes the notification, and the parent no longer sees it.
    void MapReflectedCommand(UINT code, std::function<void()> handler);                 // WM_COMMAND codes
    void MapReflectedNotify(UINT code, std::function<void(NMHDR*, LRESULT*)> handler);  // WM_NOTIFY codes

    // Tooltips for the child windows: the mouse over a child asks this window for its text with
    // TTN_NEEDTEXT (TTF_IDISHWND, idFrom the child's handle); no text shows no tip.
    BOOL EnableToolTips(BOOL enable = TRUE);

    // The module whose resources this window's code uses (set by dialogs from their template).
    HINSTANCE GetResourceModule() const;
    void SetResourceModule(HINSTANCE module);

    // Takes over a control of a dialog made from a template: this object becomes its window.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();

    void Detach();

protected:
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this control sent its parent, reflected back (WM_COMMAND or WM_NOTIFY);
    // TRUE when the control took it.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Menus opening: update-UI of their items through OnCmdMsg's routing.
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    // Frames disable menu items that have no handler anywhere on the route.
    virtual bool AutoMenuEnable() const { return false; }
    virtual void PostNcDestroy();
    // Before Create makes the window: may change the styles in `cs`; FALSE stops the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Before SubclassDlgItem/SubclassWindow takes over a control (the control's styles are this
    // object's already: a hook may change them, e.g. to draw the control itself).
    virtual void PreSubclassWindow() {}
    // The widget kind made by Create; the layer's controls make their own.
    virtual QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget);
    // Whether subclassing a template's control replaces its widget by one of CreateWidget
    // (custom-drawn controls); native controls keep theirs.
    virtual bool ReplacesWidgetOnSubclass() const { return false; }

    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint);
    virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    virtual void OnContextMenu(CWnd* wnd, CPoint screenPoint);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnClose();
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    // F1 (WM_HELP): by default a child passes it to its parent and a top-level window sends
    // itself the help command ID_HELP.
    virtual BOOL OnHelpInfo(HELPINFO* info);

private:
    // Takes over a widget made elsewhere (controls of a template, re-parented windows).
    BOOL Attach(QWidget* widget, UINT id);

    friend struct vyn::ui::WndImpl;
    friend class vyn::ui::WidgetHost;
    std::unique_ptr<vyn::ui::WndImpl> m_impl;

public:
    vyn::ui::WndImpl& Impl() const { return *m_impl; }
};

PLATFORM_API int GetDlgCtrlID(HWND hwnd);

// The window that receives the mouse now, its cursor and the cursor kinds.
PLATFORM_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_API HCURSOR GetCursor();
PLATFORM_API HCURSOR LoadCursor(HINSTANCE module, UINT id);  // module null: standard cursors
// A monochrome cursor from AND and XOR masks, rows of (width+15)/16 16-bit words, top row first.
PLATFORM_API HCURSOR CreateCursor(HINSTANCE module, int xHot, int yHot, int width, int height, const void* andMask,
                                  const void* xorMask);
PLATFORM_API BOOL DestroyCursor(HCURSOR cursor);
constexpr UINT IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_UPARROW = 32516,
               IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645, IDC_SIZEALL = 32646,
               IDC_NO = 32648, IDC_HAND = 32649;

// Window classes: background, cursor and class styles of custom windows by name.
struct WNDCLASS {
    UINT style = 0;
    HINSTANCE hInstance = nullptr;
    HCURSOR hCursor = nullptr;
    COLORREF background = 0x00FFFFFF;  // the background brush's colour; kNoBackgroundColour: none
    LPCTSTR lpszClassName = nullptr;
};
constexpr COLORREF kNoBackgroundColour = 0xFFFFFFFF;
PLATFORM_API BOOL RegisterClass(const WNDCLASS* wndClass);
PLATFORM_API BOOL UnregisterClass(LPCTSTR className, HINSTANCE module);
PLATFORM_API BOOL GetClassInfo(HINSTANCE module, LPCTSTR className, WNDCLASS* wndClass);
// Registers (once) a class with these properties and returns its generated name.
PLATFORM_API CString AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr,
                                         COLORREF background = kNoBackgroundColour);

// What a cursor is made of, for tests and for drawing it.
struct CursorDetails {
    bool standard = false;
    UINT standardId = 0;
    int width = 0, height = 0, xHot = 0, yHot = 0;
    std::string andMask, xorMask;  // as given to CreateCursor
};
PLATFORM_API bool GetCursorDetails(HCURSOR cursor, CursorDetails* details);

namespace vyn::ui {
// Timers run on the toolkit's clock unless a driver (the test kit's fake clock) takes them.
class ITimerDriver {
public:
    virtual ~ITimerDriver() = default;
    virtual void StartTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) = 0;
    virtual void StopTimer(HWND hwnd, UINT_PTR id) = 0;
};
PLATFORM_API void SetTimerDriver(ITimerDriver* driver);
// The tip that EnableToolTips shows now (empty when none): what the user reads.
PLATFORM_API CString ShownWindowTip();
}  // namespace vyn::ui
