// Message dispatch of CWnd: the runtime message map, the handlers' defaults, cursors and the
// window's own scroll bars.
#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <mutex>

#include "platform/ui/CDC.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace vyn::ui {

// Turns window messages into handler calls and supplies the defaults behind them, together with
// window text, scroll bars and cursors. WindowProc offers a message to OnWndMsg, which tries the
// runtime map and then the virtual handlers; what stays unhandled goes to DefWindowProc. The base
// handlers reach DefWindowProc too, through Default, which replays the message held in currentMsg.
// Commands and notifications go first to the control that sent them, then to this window's maps.
// Scroll state lives in the window's ScrollState entries, and the toolkit's bars merely mirror it.
// The current cursor is shared by the whole program under one lock.
CString WidgetText(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return FromQString(b->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return FromQString(e->text());
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // a label that strips mnemonic markers answers the text it was given, markers included
        const QVariant given = l->property("vynText");
        return FromQString(given.isValid() ? given.toString() : l->text());
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return FromQString(g->title());
    if (auto* c = qobject_cast<const QComboBox*>(w)) return FromQString(c->currentText());
    // Callers see line ends as "\r\n", so "a\nb" in the widget is answered as "a\r\nb".
    // SetWidgetText converts the other way.
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return FromQString(p->toPlainText().replace('\n', "\r\n"));
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return FromQString(t->toPlainText());
    const QVariant stored = w->property("vynText");
    if (stored.isValid()) return FromQString(stored.toString());
    return FromQString(w->windowTitle());
}

// Must store text where WidgetText looks for it, so the two functions have to change together,
// type by type.
void SetWidgetText(QWidget* w, const CString& text)
{
    const QString q = ToQString(text);
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(q);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(q);
    else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->property(kMnemonicLabel).toBool()) {
            // The text with its markers is kept aside because the label itself receives only the
            // stripped form, from which the markers could not be recovered.
            l->setProperty("vynText", q);
            l->setText(StripMnemonics(q));
        } else {
            l->setText(q);
        }
    } else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(q);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A list without an edit field can only show one of its items; findText answers -1 for a
        // text not in the list, and that clears the selection.
        if (c->isEditable())
            c->setEditText(q);
        else
            c->setCurrentIndex(c->findText(q));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        // A copy, because replace works in place and q is const.
        QString plain = q;
        p->setPlainText(plain.replace("\r\n", "\n"));
    } else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(q);
    else if (w->isWindow())
        w->setWindowTitle(q);
    else {
        w->setProperty("vynText", q);  // custom child windows keep their text for GetWindowText
        // Setting a property repaints nothing, so a window that draws its own text needs the
        // update.
        w->update();
    }
}

}  // namespace vyn::ui

// ---- help -------------------------------------------------------------------------------------
namespace {

// F1 asks the window with the focus for help about itself.
LRESULT RequestHelp(CWnd* wnd)
{
    // The structure lives on this stack frame, which is enough because SendMessage returns only
    // after the request has been answered.
    HELPINFO info;
    info.iCtrlId = wnd->GetDlgCtrlID();
    info.hItemHandle = wnd->m_hWnd;
    GetCursorPos(&info.MousePos);
    return wnd->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Unhandled, the request goes up to the top-level window, which asks itself for ID_HELP.
LRESULT PassHelpOn(CWnd* wnd, LPARAM info)
{
    // The same HELPINFO travels up the chain, so an ancestor still learns which window asked. A
    // popup or parentless window ends the climb, and TRUE is returned whether or not ID_HELP found
    // a handler.
    CWnd* parent = wnd->GetParent();
    if (parent && (wnd->GetStyle() & WS_CHILD)) return parent->SendMessage(WM_HELP, 0, info);
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    return TRUE;
}

}  // namespace

// ---- dispatch ---------------------------------------------------------------------------------
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// A handler counts as having dealt with the message when OnWndMsg returns TRUE, even with result
// 0; DefWindowProc is not called after that unless the handler called Default itself.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Works from the message being dispatched, not from the arguments of the calling handler. With no
// current message it does nothing and answers 0.
LRESULT CWnd::Default()
{
    const MSG* msg = m_impl->currentMsg;
    if (!msg) return 0;
    return DefWindowProc(msg->message, msg->wParam, msg->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Records that the default ran, which the return value alone cannot tell.
    m_impl->defaultCalled = true;
    // Both help cases stand before the split between custom and native windows, so F1 works alike
    // in either. F1 becomes a WM_HELP to this same window, and if its handlers leave that to the
    // default, it arrives at the next line and climbs to the parent.
    if (message == WM_KEYDOWN && wParam == VK_F1) return RequestHelp(this);
    if (message == WM_HELP) return PassHelpOn(this, lParam);
    // Windows that wrap a toolkit widget have their own default; the cases below serve custom
    // windows.
    if (!m_impl->custom) return NativeDefault(this, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND: {
        // In this library wParam carries a CDC pointer. The result 1 tells the sender that the
        // background has been filled, 0 that it has not.
        auto* dc = reinterpret_cast<CDC*>(wParam);
        if (!dc || m_impl->background == kNoBackground) return 0;
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, m_impl->background);
        return 1;
    }
    case WM_SETCURSOR: {
        // The parent decides first; otherwise the class cursor (the arrow when the class has none).
        if (CWnd* parent = GetParent(); parent && !(m_impl->style & WS_POPUP)) {
            if (parent->SendMessage(WM_SETCURSOR, wParam, lParam)) return TRUE;
        }
        if (LOWORD(static_cast<DWORD>(lParam)) == HTCLIENT) {
            ::SetCursor(m_impl->classCursor ? m_impl->classCursor : LoadCursor(nullptr, IDC_ARROW));
            return TRUE;
        }
        return FALSE;
    }
    // A child hands both messages to its parent, whose default does the same, so they climb until
    // a window handles them or a window that is not a child is reached.
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        if (CWnd* parent = GetParent(); parent && (m_impl->style & WS_CHILD))
            return parent->SendMessage(message, wParam, lParam);
        return 0;
    // Reached from the base OnClose through Default, so an override of OnClose that does not call
    // the base keeps the window open.
    case WM_CLOSE: DestroyWindow(); return 0;
    default:
        // ShowMessage answers 0 when there is no such message; without that test a message
        // numbered 0 would be taken for the request.
        if (const UINT show = CSingleInstance::ShowMessage(); show != 0 && message == show) {
            // A second start asked the running program to come forward.
            ShowWindow(SW_RESTORE);
            SetForegroundWindow();
            return 1;
        }
        return 0;
    }
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    // The runtime map comes before the virtual handlers, so an entry for WM_SIZE, for instance,
    // replaces OnSize for this window. The message then counts as handled whatever result the
    // entry gives.
    if (auto it = m_impl->messageMap.find(message); it != m_impl->messageMap.end()) {
        *result = it->second(wParam, lParam);
        return TRUE;
    }
    // Decoded once for the mouse and move cases. The signed macros matter: a position left of or
    // above the origin must stay negative, while LOWORD would turn -1 into 65535.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE: *result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_PAINT: OnPaint(); return TRUE;
    case WM_ERASEBKGND: *result = OnEraseBkgnd(reinterpret_cast<CDC*>(wParam)); return TRUE;
    case WM_SIZE: OnSize(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return TRUE;
    case WM_MOVE: OnMove(point.x, point.y); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, point); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(flags, point); return TRUE;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, point); return TRUE;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, point); return TRUE;
    case WM_RBUTTONUP: OnRButtonUp(flags, point); return TRUE;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, point); return TRUE;
    case WM_MBUTTONUP: OnMButtonUp(flags, point); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(flags, point); return TRUE;
    case WM_MOUSEWHEEL:
        *result = OnMouseWheel(LOWORD(static_cast<DWORD>(wParam)), GET_WHEEL_DELTA_WPARAM(wParam), point);
        return TRUE;
    // lParam holds the repeat count in its low word and the key flags in its high word.
    case WM_KEYDOWN:
        OnKeyDown(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam)));
        return TRUE;
    case WM_KEYUP: OnKeyUp(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return TRUE;
    case WM_CHAR: OnChar(flags, LOWORD(static_cast<DWORD>(lParam)), HIWORD(static_cast<DWORD>(lParam))); return TRUE;
    case WM_TIMER: OnTimer(wParam); return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // The window's own bars, made in ShowScrollBar, send lParam 0; a handle here belongs to a
        // separate scroll-bar control.
        auto* bar = reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
        const UINT code = LOWORD(static_cast<DWORD>(wParam));
        const UINT pos = HIWORD(static_cast<DWORD>(wParam));
        if (message == WM_HSCROLL)
            OnHScroll(code, pos, bar);
        else
            OnVScroll(code, pos, bar);
        return TRUE;
    }
    case WM_CONTEXTMENU: OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), point); return TRUE;
    case WM_SETCURSOR:
        *result = OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(static_cast<DWORD>(lParam)),
                              HIWORD(static_cast<DWORD>(lParam)));
        return TRUE;
    case WM_SETFOCUS: OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))); return TRUE;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
    case WM_CLOSE: OnClose(); return TRUE;
    case WM_CAPTURECHANGED: OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))); return TRUE;
    case WM_DRAWITEM:
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *result = TRUE;
        return TRUE;
    // A command that nobody took returns FALSE here, so it still reaches DefWindowProc. WM_NOTIFY
    // follows the same rule through the return value of OnNotify.
    case WM_COMMAND: *result = OnCommand(wParam, lParam); return *result != 0;
    case WM_HELP: *result = OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam)); return TRUE;
    case WM_NOTIFY: return OnNotify(wParam, lParam, result);
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), LOWORD(static_cast<DWORD>(lParam)),
                        HIWORD(static_cast<DWORD>(lParam)));
        return TRUE;
    case WM_SETTEXT:
        SetWindowText(reinterpret_cast<LPCTSTR>(lParam));
        *result = TRUE;
        return TRUE;
    default: return FALSE;
    }
}

// wParam holds the command id in its low word and the notification code in its high word; lParam
// is the sending control, or 0 for menus and accelerators. The order is the control itself, then
// controlNotifyMap, then command routing, and the first taker ends the search.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if (lParam != 0) {
        // The control that sent it may take its own notification first.
        CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        // Needed for the call only: the answer to a command is whether it was taken, so this value
        // is dropped.
        LRESULT reflected = 0;
        if (control && control != this && control->OnChildNotify(WM_COMMAND, wParam, lParam, &reflected)) return TRUE;
        for (const auto& entry : m_impl->controlNotifyMap) {
            if (entry.id == id && entry.code == code) {
                // Called through a copy, because the handler may change the map being walked.
                // Returning right after it means the loop never goes on with a changed map.
                auto handler = entry.handler;
                handler();
                return TRUE;
            }
        }
    }
    // Menu and accelerator commands and button clicks (code 0) go through the command routing;
    // help and print set-up commands nobody handles get the class library's default handling.
    if (code == 0 || lParam == 0)
        return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr) || HandleDefaultHelpCommand(m_hWnd, id) ||
               HandleDefaultPrintSetup(m_hWnd, id);
    // A control's notification with a nonzero code that neither the control nor the map wanted;
    // such codes are not commands and must not enter the routing.
    return FALSE;
}

// Returns TRUE once a handler ran, which leaves its answer to the sender in result. The first
// matching entry wins, so a specific tooltip entry has to be mapped before one for id 0 to be
// reached.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    CWnd* control = CWnd::FromHandle(header->hwndFrom);
    if (control && control != this && control->OnChildNotify(WM_NOTIFY, header->idFrom, lParam, result)) return TRUE;
    for (const auto& entry : m_impl->notifyMap) {
        // A tooltip's request about a window carries its handle as id: the handler mapped for id 0
        // answers for every window, as the class library's tooltip handlers are written.
        const bool anyTool = header->code == TTN_NEEDTEXT && entry.id == 0;
        if (entry.code == header->code && (entry.id == header->idFrom || anyTool)) {
            auto handler = entry.handler;
            handler(header, result);
            return TRUE;
        }
    }
    return FALSE;
}

// Gives a control the first chance at its own notifications, called by the parent's OnCommand and
// OnNotify. FALSE lets the parent go on with its own maps. For WM_COMMAND entries match by code
// alone, since the sender is already known, and result stays untouched.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        const UINT code = HIWORD(static_cast<DWORD>(wParam));
        for (const auto& entry : m_impl->reflectedCommands) {
            if (entry.code != code) continue;
            auto handler = entry.handler;  // the handler may remap or destroy the control
            handler();
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        for (const auto& entry : m_impl->reflectedNotifies) {
            if (!header || entry.code != header->code) continue;
            auto handler = entry.handler;
            handler(header, result);
            return TRUE;
        }
    }
    return FALSE;
}

void CWnd::PostNcDestroy() {}

// 0 lets the creation go on.
int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }
// This and the handlers below ignore their arguments and call Default. An override that passes
// changed values to the base therefore still gets the default for the original message.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint()
{
    // A window without a painter still validates its area, as the default procedure does.
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis)
{
    // Owner-drawn controls draw themselves (the class library reflects the message to them).
    if (dis) {
        if (CWnd* item = CWnd::FromHandle(dis->hwndItem))
            item->SendMessage(OCM_DRAWITEM, 0, reinterpret_cast<LPARAM>(dis));
    }
}

// ---- scroll bars ------------------------------------------------------------------------------
namespace {

// One set of codes serves both directions, as the line and page codes for left and right have the
// same values as those for up and down. Actions not listed end as SB_ENDSCROLL.
UINT ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return SB_ENDSCROLL;
    }
}

// Copies the stored state into the toolkit's bar, never the other way round.
void SyncBar(ScrollState& s)
{
    if (!s.bar) return;
    // Values set by the program must not be reported by the bar as changes.
    const QSignalBlocker block(s.bar);
    const int page = static_cast<int>(s.info.nPage);
    // The bar ends where the last page begins: with 0 to 99 and a page of 10 it runs from 0 to 90.
    // The range is set before the value because the toolkit clamps a value to the range in force.
    s.bar->setRange(s.info.nMin, std::max(s.info.nMin, s.info.nMax - std::max(page - 1, 0)));
    s.bar->setPageStep(std::max(page, 1));
    s.bar->setValue(s.info.nPos);
}

}  // namespace

// Creates each requested bar on first use, even when it is to be hidden, and afterwards changes
// only its visibility. SB_BOTH covers the two in one call.
void CWnd::ShowScrollBar(UINT bar, BOOL show)
{
    QWidget* w = m_impl->widget;
    if (!w) return;
    for (int which : {SB_HORZ, SB_VERT}) {
        if (!(bar == static_cast<UINT>(which) || bar == static_cast<UINT>(SB_BOTH))) continue;
        ScrollState& s = m_impl->scroll[which];
        if (!s.bar) {
            auto* sb = new QScrollBar(which == SB_HORZ ? Qt::Horizontal : Qt::Vertical, w);
            s.bar = sb;
            // The connections keep the handle and not the window pointer, and look the window up
            // on each signal, as the window may be gone by then.
            const HWND hwnd = m_hWnd;
            const UINT message = which == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
            QObject::connect(sb, &QAbstractSlider::actionTriggered, [hwnd, which, message, sb](int action) {
                CWnd* wnd = CWnd::FromHandle(hwnd);
                if (!wnd) return;
                ScrollState& st = wnd->Impl().scroll[which];
                const UINT code = ScrollCode(action);
                if (code == SB_THUMBTRACK) {
                    // The full position is kept here because the message has only 16 bits for it;
                    // a handler can read it with SIF_TRACKPOS.
                    st.info.nTrackPos = sb->sliderPosition();
                } else {
                    // The toolkit has already moved its slider but not yet taken over the new
                    // value when this signal comes. Putting the slider back leaves the bar
                    // unchanged until the window calls SetScrollInfo or SetScrollPos.
                    sb->setSliderPosition(st.info.nPos);  // the window moves the thumb itself
                }
                WndImpl::Dispatch(wnd, message,
                                  MAKEWPARAM(code, code == SB_THUMBTRACK ? st.info.nTrackPos : st.info.nPos), 0);
            });
            // Letting go of the thumb sends the final position and then the end of scrolling.
            QObject::connect(sb, &QAbstractSlider::sliderReleased, [hwnd, which, message, sb] {
                CWnd* wnd = CWnd::FromHandle(hwnd);
                if (!wnd) return;
                wnd->Impl().scroll[which].info.nTrackPos = sb->sliderPosition();
                WndImpl::Dispatch(wnd, message, MAKEWPARAM(SB_THUMBPOSITION, sb->sliderPosition()), 0);
                // Looked up again, since the handler of the first message may have destroyed the
                // window.
                if (CWnd* still = CWnd::FromHandle(hwnd))
                    WndImpl::Dispatch(still, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
            });
        }
        s.visible = show != FALSE;
    }
    // Runs after the loop, so that SB_BOTH lays the bars out once with both flags up to date.
    m_impl->LayoutScrollBars();
}

BOOL CWnd::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL)
{
    // The direction also indexes the scroll array, so other values, SB_BOTH included, must be
    // turned away here.
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    ScrollState& s = m_impl->scroll[bar];
    if (info->fMask & SIF_RANGE) {
        s.info.nMin = info->nMin;
        s.info.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) s.info.nPage = info->nPage;
    if (info->fMask & SIF_POS) s.info.nPos = info->nPos;
    // The position stays inside the range less the page, as the system keeps it.
    const int top = std::max(s.info.nMin, s.info.nMax - std::max(static_cast<int>(s.info.nPage) - 1, 0));
    // With 0 to 99 and a page of 10, a position of 95 becomes 90. The limit is never below nMin,
    // which clamp requires, even when the page is larger than the range.
    s.info.nPos = std::clamp(s.info.nPos, s.info.nMin, top);
    // Setting scroll data for a bar that does not exist yet also shows it. The bar has to exist
    // before SyncBar, which does nothing without one.
    if (!s.bar) ShowScrollBar(static_cast<UINT>(bar), TRUE);
    SyncBar(s);
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const
{
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    const ScrollState& s = m_impl->scroll[bar];
    // Only the fields named in mask are written; the others keep what the caller had in them.
    info->fMask = mask;
    if (mask & SIF_RANGE) {
        info->nMin = s.info.nMin;
        info->nMax = s.info.nMax;
    }
    if (mask & SIF_PAGE) info->nPage = s.info.nPage;
    if (mask & SIF_POS) info->nPos = s.info.nPos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = s.info.nTrackPos;
    return TRUE;
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw)
{
    // Read before the change, because the caller is answered with the former position. The new one
    // passes through the clamping of SetScrollInfo and may end up different from pos.
    const int old = GetScrollPos(bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(bar, &si, redraw);
    return old;
}

int CWnd::GetScrollPos(int bar) const { return (bar == SB_HORZ || bar == SB_VERT) ? m_impl->scroll[bar].info.nPos : 0; }

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    SetScrollInfo(bar, &si, redraw);
}

void CWnd::GetScrollRange(int bar, int* minPos, int* maxPos) const
{
    SCROLLINFO si;
    GetScrollInfo(bar, &si, SIF_RANGE);
    if (minPos) *minPos = si.nMin;
    if (maxPos) *maxPos = si.nMax;
}

// ---- cursors ----------------------------------------------------------------------------------
struct HCURSOR__ {
    // The form the toolkit draws; details keeps the description it was made from, which
    // GetCursorDetails hands out.
    QCursor cursor;
    CursorDetails details;
};

namespace {

// Guards g_currentCursor and the table of standard cursors in LoadCursor.
std::mutex g_cursorLock;
HCURSOR g_currentCursor = nullptr;

// Ids not listed give the arrow, so a standard cursor can be had for any id.
Qt::CursorShape ShapeOf(UINT id)
{
    switch (id) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

// The leftmost pixel is the highest bit of its byte: with 2 bytes a row, x = 10 and y = 1 mean
// byte 3, bit 0x20. Positions past the end of the mask read as 0.
bool MaskBit(const std::string& mask, int rowBytes, int x, int y)
{
    const size_t index = static_cast<size_t>(y * rowBytes + x / 8);
    return index < mask.size() && (static_cast<unsigned char>(mask[index]) & (0x80 >> (x % 8)));
}

}  // namespace

namespace vyn::ui {
QCursor CursorFrom(HCURSOR cursor) { return cursor ? cursor->cursor : QCursor(Qt::ArrowCursor); }
HCURSOR ModuleCursor(HINSTANCE module, UINT id);
}  // namespace vyn::ui

HCURSOR LoadCursor(HINSTANCE module, UINT id)
{
    if (module) return vyn::ui::ModuleCursor(module, id);
    // Standard cursors live as long as the program: handles to them are never freed.
    static auto* standard = new std::map<UINT, HCURSOR__*>;
    std::lock_guard guard(g_cursorLock);
    // One handle per id: the first request leaves a null entry that is filled below, and later
    // requests return the same handle.
    HCURSOR__*& c = (*standard)[id];
    if (!c) {
        c = new HCURSOR__;
        c->cursor = QCursor(ShapeOf(id));
        c->details.standard = true;
        c->details.standardId = id;
    }
    return c;
}

HCURSOR CreateCursor(HINSTANCE, int xHot, int yHot, int width, int height, const void* andMask, const void* xorMask)
{
    if (width <= 0 || height <= 0 || !andMask || !xorMask) return nullptr;
    // A width of 20 needs two words, so 4 bytes a row; with a height of 3 each mask must supply 12
    // bytes, which the caller has to guarantee.
    const int rowBytes = ((width + 15) / 16) * 2;  // rows padded to 16-bit words
    const size_t bytes = static_cast<size_t>(rowBytes * height);
    auto* c = new HCURSOR__;
    c->details.width = width;
    c->details.height = height;
    c->details.xHot = xHot;
    c->details.yHot = yHot;
    // Both masks are copied, so the caller may release its buffers after the call.
    c->details.andMask.assign(static_cast<const char*>(andMask), bytes);
    c->details.xorMask.assign(static_cast<const char*>(xorMask), bytes);
    // The toolkit needs its application object before bitmaps can be made.
    EnsureApplication();
    // AND 1 / XOR 0 is transparent, AND 0 shows black (XOR 0) or white (XOR 1); AND 1 / XOR 1
    // inverts the screen, which the toolkit draws as its XOR pixel.
    QImage bitmap(width, height, QImage::Format_Mono);
    QImage mask(width, height, QImage::Format_Mono);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool a = MaskBit(c->details.andMask, rowBytes, x, y);
            const bool xo = MaskBit(c->details.xorMask, rowBytes, x, y);
            bitmap.setPixel(x, y, (a && xo) || (!a && !xo) ? 1 : 0);
            mask.setPixel(x, y, a ? 0 : 1);
        }
    }
    c->cursor = QCursor(QBitmap::fromImage(bitmap), QBitmap::fromImage(mask), xHot, yHot);
    return c;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    // Standard cursors are shared by everyone who loaded them, so they are refused here.
    if (!cursor || cursor->details.standard) return FALSE;
    std::lock_guard guard(g_cursorLock);
    // GetCursor and the next SetCursor must not hand out the deleted handle. Widgets showing the
    // cursor hold their own QCursor and are not affected.
    if (g_currentCursor == cursor) g_currentCursor = nullptr;
    delete cursor;
    return TRUE;
}

bool GetCursorDetails(HCURSOR cursor, CursorDetails* details)
{
    if (!cursor || !details) return false;
    *details = cursor->details;
    return true;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous;
    {
        // The lock covers just the exchange of handles and is released before the toolkit is
        // called.
        std::lock_guard guard(g_cursorLock);
        previous = g_currentCursor;
        g_currentCursor = cursor;
    }
    // While a window has the mouse captured, it is the one whose cursor shows, wherever the
    // pointer is.
    CWnd* target = CWnd::GetCapture();
    if (!target) target = vyn::ui::CursorTarget();
    if (QWidget* w = WidgetOf(target)) {
        // A null cursor hides the pointer over the window instead of restoring the arrow.
        if (cursor)
            w->setCursor(cursor->cursor);
        else
            w->setCursor(Qt::BlankCursor);
    }
    return previous;
}

HCURSOR GetCursor()
{
    std::lock_guard guard(g_cursorLock);
    return g_currentCursor;
}
