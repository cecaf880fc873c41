// Tooltips a window enables for its child windows (EnableToolTips): the mouse over a child asks
// the window for the child's text, with the child's handle as the tool's id.
#include "platform/ui/internal/ControlHelpers.h"

namespace vyn::ui {
namespace {

HWND g_tipTool = nullptr;  // the child whose tip shows now
CString g_tipText;

CWnd* TipOwnerOf(CWnd* child)
{
    for (CWnd* w = child->GetParent(); w; w = w->GetParent()) {
        if (w->Impl().toolTipsEnabled) return w;
        if (WidgetOf(w) && WidgetOf(w)->isWindow()) break;
    }
    return nullptr;
}

void HideWindowTip()
{
    if (!g_tipTool) return;
    g_tipTool = nullptr;
    g_tipText.Empty();
    ShowTip(nullptr, POINT{}, CString(), -1);
}

}  // namespace

void UpdateWindowTips(CWnd* target, const MSG& msg)
{
    CWnd* owner = TipOwnerOf(target);
    if (!owner) return HideWindowTip();
    if (target->m_hWnd == g_tipTool) return;  // still over the same child: the tip stays
    NMTTDISPINFO info;
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(target->m_hWnd);
    info.hdr.code = TTN_NEEDTEXT;
    info.uFlags = TTF_IDISHWND;
    const HWND tool = target->m_hWnd;
    owner->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    g_tipTool = tool;
    g_tipText = TipText(info);
    ShowTip(CWnd::FromHandle(tool), POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)}, g_tipText, -1);
}

CString ShownWindowTip() { return g_tipText; }

}  // namespace vyn::ui

BOOL CWnd::EnableToolTips(BOOL enable)
{
    const BOOL was = m_impl->toolTipsEnabled ? TRUE : FALSE;
    m_impl->toolTipsEnabled = enable != FALSE;
    return was;
}
