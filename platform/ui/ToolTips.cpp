// Tooltips for controls and window areas, and the toolkit's tip window.
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/ToolTips.h"
#include "platform/ui/internal/ControlHelpers.h"

using namespace vyn::ui;

// ---- CToolTipCtrl -----------------------------------------------------------------------------
BOOL CToolTipCtrl::Create(CWnd* owner, DWORD style)
{
    // A hidden window that owns the tools; the tips themselves show as the toolkit's tooltips.
    return CWnd::CreateEx(WS_EX_TOOLWINDOW, nullptr, nullptr, WS_POPUP | style, CRect(0, 0, 1, 1), owner, 0);
}

// A null `toolRect` makes the tool cover the whole window. The window handle is half of the tool's
// key, so a `wnd` that has no window yet is refused and has to be added again after its creation.
BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT toolRect, UINT_PTR toolId)
{
    if (!wnd || !wnd->m_hWnd) return FALSE;
    Tool tool;
    tool.hwnd = wnd->m_hWnd;
    tool.id = toolId;
    tool.wholeWindow = toolRect == nullptr;
    if (toolRect) tool.rect = *toolRect;
    // The marker is recognised by its pointer value, -1, and is never a readable string. The text
    // is therefore copied only when this test has failed; a null text leaves the tool with an
    // empty one.
    tool.callback = text == LPSTR_TEXTCALLBACK;
    if (!tool.callback && text) tool.text = text;
    // This must come before the two inserts: DelTool removes whatever has this window and id, so
    // run after them it would take out the new tool as well.
    DelTool(wnd, toolId);  // a tool of the same window and id is replaced
    // The key set and the list change together. DelTool relies on the set alone to decide whether
    // the list is worth searching.
    m_keys.emplace(tool.hwnd, toolId);
    m_tools.push_back(tool);
    // Whole-window tools with fixed texts also show when nobody relays the mouse.
    if (tool.wholeWindow && !tool.callback) {
        if (QWidget* w = WidgetOf(wnd)) w->setToolTip(ToQString(tool.text));
    }
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId)
{
    if (!wnd || m_keys.erase({wnd->m_hWnd, toolId}) == 0) return;  // no such tool: nothing to search for
    const auto matches = [&](const Tool& t) { return t.hwnd == wnd->m_hWnd && t.id == toolId; };
    // A whole-window tool with a fixed text also left it on the widget: a removed tool shows nothing.
    const bool textOnWidget = std::any_of(m_tools.begin(), m_tools.end(),
                                          [&](const Tool& t) { return matches(t) && t.wholeWindow && !t.callback; });
    std::erase_if(m_tools, matches);
    if (textOnWidget) {
        if (QWidget* w = WidgetOf(wnd)) w->setToolTip(QString());
    }
}

// Changes the text of a tool already added; an unknown window and id changes nothing. A null text
// is kept as an empty one, and the callback marker switches the tool to asking its owner.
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

// Returns the width that was set before. It starts at -1, and ShowTip applies a limit only when
// the width is above zero.
int CToolTipCtrl::SetMaxTipWidth(int width) { return std::exchange(m_maxWidth, width); }
// Switching off keeps the tools registered: it takes down the current tip and makes RelayEvent
// ignore the mouse until the next activation.
void CToolTipCtrl::Activate(BOOL activate)
{
    m_active = activate != FALSE;
    if (!m_active) Pop();
}
void CToolTipCtrl::SetDelayTime(UINT) {}

// Where areas overlap, the tool that was added first wins. The result points into `m_tools`, so it
// holds only until a tool is added or removed.
const CToolTipCtrl::Tool* CToolTipCtrl::FindTool(HWND hwnd, POINT clientPoint) const
{
    for (const Tool& t : m_tools) {
        if (t.hwnd != hwnd) continue;
        if (t.wholeWindow || t.rect.PtInRect(clientPoint)) return &t;
    }
    return nullptr;
}

// A fixed text is returned as stored. For a callback tool the control's owner is asked, or the
// tool's own window when there is no owner; with neither, the text is empty.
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
    // The record lives on this stack frame. That works because the send returns only after the
    // handler has filled it in.
    owner->SendMessage(WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    return TipText(info);
}

void CToolTipCtrl::RelayEvent(MSG* msg)
{
    if (!msg || !m_active || msg->message != WM_MOUSEMOVE) return;
    const POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    const Tool* tool = FindTool(msg->hwnd, p);
    // Off every tool the text is empty, which differs from a tip still showing and so makes
    // ShowTip hide it. A callback tool's owner is asked at each mouse move, before the comparison
    // below.
    const CString text = tool ? TextOf(*tool) : CString();
    if (text == m_shown) return;
    m_shown = text;
    ShowTip(CWnd::FromHandle(msg->hwnd), p, text, m_maxWidth);
}

namespace vyn::ui {

// A pointer set by the handler wins over the buffer in the record. A null pointer or the callback
// marker means that the handler wrote into `szText`, if anywhere.
CString TipText(NMTTDISPINFO& info)
{
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) return CString(info.lpszText);
    // A handler may have filled all 80 bytes; ending the text here keeps the first 79 and stops
    // the read at the buffer's end.
    info.szText[sizeof(info.szText) - 1] = '\0';
    return CString(info.szText);
}

// An empty text or a window without a widget hides the tip. The text is escaped before its line
// ends become breaks; the other way round the breaks themselves would be escaped and shown as
// text.
void ShowTip(CWnd* wnd, POINT clientPoint, const CString& text, int maxWidth)
{
    QWidget* w = WidgetOf(wnd);
    if (!w || text.IsEmpty()) {
        QToolTip::hideText();
        return;
    }
    // The widest line the tip may take; longer texts wrap (rich text wraps at the given width).
    QString shown = ToQString(text).toHtmlEscaped().replace("\n", "<br>");
    // The width is filled in first and the text last, so a "%1" inside the text is not taken for a
    // placeholder.
    if (maxWidth > 0) shown = QString("<div style='max-width:%1px'>%2</div>").arg(maxWidth).arg(shown);
    constexpr int kBelowPointer = 20;
    QToolTip::showText(w->mapToGlobal(QPoint(clientPoint.x, clientPoint.y + kBelowPointer)), shown, w);
}

}  // namespace vyn::ui

// Forgetting the shown text matters as much as hiding it: RelayEvent skips a text equal to
// `m_shown`, so the same tip could not come back otherwise.
void CToolTipCtrl::Pop()
{
    m_shown.Empty();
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
        // Four pixels at each side and two above and below make up the 8 and 4 that ShowTipWindow
        // adds to the measured size.
        r.DeflateRect(4, 2);
        dc.DrawText(text, &r, DT_LEFT | DT_NOPREFIX);
    }
    void OnTimer(UINT_PTR) override { DestroyWindow(); }
};

// A tip that would cross the edge of the screen's free area moves in, left or up, keeping its size:
// its text shows whole wherever it was asked for.
CRect KeptOnScreen(const CRect& where)
{
    // The screen is the one holding the tip's top left corner; a corner outside every screen falls
    // back to the primary one.
    QScreen* screen = QGuiApplication::screenAt(QPoint(where.left, where.top));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return where;
    const QRect area = screen->availableGeometry();
    QRect tip = ToQRect(where);
    // Right and bottom are corrected first, left and top last, so a tip larger than the area still
    // shows its beginning. With an area ending at pixel 1919, a tip 100 wide at 1880 would end at
    // 1979 and moves to 1820.
    tip.moveRight(std::min(tip.right(), area.right()));
    tip.moveBottom(std::min(tip.bottom(), area.bottom()));
    tip.moveLeft(std::max(tip.left(), area.left()));
    tip.moveTop(std::max(tip.top(), area.top()));
    return FromQRect(tip);
}

}  // namespace

// The object exists for the whole life of the CTipWindow and only its window comes and goes, so
// the methods test `m_hWnd` and not the pointer.
CTipWindow::CTipWindow() : m_window(std::make_unique<TipWnd>()) {}
CTipWindow::~CTipWindow() = default;

void CTipWindow::ShowTipWindow(CWnd* owner, CPoint screenPoint, LPCTSTR text, UINT durationMs)
{
    // The same TipWnd serves every tip, so its former window has to go before CreateEx gives it a
    // new one.
    HideTipWindow();
    m_text = text ? text : "";
    auto* tip = static_cast<TipWnd*>(m_window.get());
    tip->text = m_text;
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    // Measuring wraps the text at 400 pixels and writes the size it needs back into the box. A
    // result of 120 x 16 gives a window of 128 x 20.
    CRect box(0, 0, 400, 0);
    measure.DrawText(m_text, &box, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    constexpr int kPadX = 8, kPadY = 4;
    const CRect where = KeptOnScreen(CRect(screenPoint, CSize(box.Width() + kPadX, box.Height() + kPadY)));
    tip->CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, nullptr, nullptr, WS_POPUP | WS_VISIBLE, where, owner, 0);
    // The timer's first tick destroys the window. A duration of 0 sets no timer, and the tip stays
    // until it is hidden or replaced.
    if (durationMs) tip->SetTimer(1, durationMs);
}

void CTipWindow::HideTipWindow()
{
    if (m_window->m_hWnd) m_window->DestroyWindow();
}

BOOL CTipWindow::IsShown() const { return m_window->m_hWnd && m_window->IsWindowVisible(); }

void CTipWindow::GetWindowRect(LPRECT rect) const
{
    *rect = CRect();
    if (IsShown()) m_window->GetWindowRect(rect);
}
