// Multi-document frames: child frames shown as tabs over one client area.
#include "platform/ui/Frame.h"

#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

namespace {
constexpr UINT kTabsId = 0xE910;
constexpr int kTabsHeight = 26;
}  // namespace

CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd()
{
    // The window is destroyed here because m_mdiClient and m_tabs still exist while the
    // destructor's body runs.
    if (m_hWnd) DestroyWindow();
}

BOOL CMDIFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT menuId)
{
    if (!CFrameWnd::Create(className, title, style, rect, parent, menuId)) return FALSE;
    m_mdiClient = std::make_unique<CWnd>();
    // The sizes given here and to the tab control are provisional; RecalcLayout fits both the tabs
    // and the children to the client area.
    m_mdiClient->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, AFX_IDW_PANE_FIRST);
    m_mdiClient->Impl().background = GetSysColor(COLOR_3DSHADOW);
    m_tabs = std::make_unique<CTabCtrl>();
    m_tabs->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, kTabsHeight), m_mdiClient.get(), kTabsId);
    // A result of TRUE refuses the tab change. Without an m_canSwitchChildren callback, every
    // change is allowed.
    m_mdiClient->MapNotify(TCN_SELCHANGING, kTabsId, [this](NMHDR*, LRESULT* result) {
        *result = m_canSwitchChildren && !m_canSwitchChildren() ? TRUE : FALSE;
    });
    m_mdiClient->MapNotify(TCN_SELCHANGE, kTabsId, [this](NMHDR*, LRESULT*) {
        // A tab's index is also the child's index in m_children. AddChild and RemoveChild change
        // both in the same place, and the handlers here depend on that match.
        const int index = m_tabs->GetCurSel();
        if (index >= 0 && index < static_cast<int>(m_children.size()))
            MDIActivate(m_children[static_cast<size_t>(index)]);
    });
    for (UINT code : {NM_RCLICK, NM_DBLCLK}) {
        m_mdiClient->MapNotify(code, kTabsId, [this](NMHDR* header, LRESULT*) {
            const auto* click = reinterpret_cast<const NMTABCLICK*>(header);
            if (click->item >= 0 && click->item < static_cast<int>(m_children.size()))
                OnTabClick(m_children[static_cast<size_t>(click->item)], click->message, CPoint(click->pt));
        });
    }
    SetClient(m_mdiClient.get());
    return TRUE;
}

void CMDIFrameWnd::OnTabClick(CMDIChildWnd*, UINT, CPoint) {}

void CMDIFrameWnd::RecalcLayout()
{
    CFrameWnd::RecalcLayout();
    if (!m_mdiClient || !m_mdiClient->m_hWnd) return;
    CRect area;
    m_mdiClient->GetClientRect(&area);
    m_tabs->MoveWindow(0, 0, area.Width(), kTabsHeight);
    for (CMDIChildWnd* child : m_children) {
        // In an 800 by 600 area the tabs take the top 26 pixels and each child gets 800 by 574
        // below them. An area lower than the tabs gives height 0, not a negative one.
        if (child->m_hWnd) child->MoveWindow(0, kTabsHeight, area.Width(), std::max(area.Height() - kTabsHeight, 0));
    }
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const { return m_active; }

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child)
{
    // A pointer that is not in m_children is ignored, so a child has to pass through AddChild
    // before it can be activated.
    if (!child || std::find(m_children.begin(), m_children.end(), child) == m_children.end()) return;
    CMDIChildWnd* old = m_active;
    m_active = child;
    for (CMDIChildWnd* c : m_children) {
        if (c != child && c->m_hWnd) c->ShowWindow(SW_HIDE);
    }
    child->ShowWindow(SW_SHOW);
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    m_tabs->SetCurSel(static_cast<int>(it - m_children.begin()));
    // Activating the child that is already active still restores its visibility and the selected
    // tab, but its view hears nothing. On a real change the old view is told first, then the new
    // one.
    if (old != child) {
        if (old && old->GetActiveView())
            old->GetActiveView()->OnActivateView(FALSE, child->GetActiveView(), old->GetActiveView());
        if (child->GetActiveView())
            child->GetActiveView()->OnActivateView(TRUE, child->GetActiveView(), old ? old->GetActiveView() : nullptr);
    }
}

CView* CMDIFrameWnd::GetActiveView() const { return m_active ? m_active->GetActiveView() : nullptr; }
CDocument* CMDIFrameWnd::GetActiveDocument() const { return m_active ? m_active->GetActiveDocument() : nullptr; }

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    // The active child frame routes through its view and document; then this frame, the application.
    if (m_active && m_active->OnCmdMsg(id, code, extra, info)) return TRUE;
    // This calls CWnd's routing directly, and the application is asked as a separate last step.
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    return AfxGetApp() && AfxGetApp()->OnCmdMsg(id, code, extra, info);
}

void CMDIFrameWnd::AddChild(CMDIChildWnd* child)
{
    m_children.push_back(child);
    CString title;
    child->GetWindowText(title);
    // The tab goes to the end, like the child in m_children. Adding does not activate: the child
    // stays hidden until MDIActivate is called for it.
    m_tabs->InsertItem(static_cast<int>(m_children.size()) - 1, title);
    RecalcLayout();
}

void CMDIFrameWnd::RemoveChild(CMDIChildWnd* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    // Both the child's OnDestroy and its destructor can call this; a child that is already gone
    // from the list is simply skipped.
    if (it == m_children.end()) return;
    const int index = static_cast<int>(it - m_children.begin());
    m_children.erase(it);
    if (m_tabs && m_tabs->m_hWnd) m_tabs->DeleteItem(index);
    if (m_active == child) {
        // Cleared before the next activation, so MDIActivate sees no old child and sends no
        // deactivation to the view of the one being removed.
        m_active = nullptr;
        if (!m_children.empty())
            MDIActivate(m_children[static_cast<size_t>(std::min(index, static_cast<int>(m_children.size()) - 1))]);
    }
}

void CMDIFrameWnd::UpdateChildTab(CMDIChildWnd* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end() || !m_tabs || !m_tabs->m_hWnd) return;
    const int index = static_cast<int>(it - m_children.begin());
    CString title;
    child->GetWindowText(title);
    // The text is set on the toolkit's tab bar itself; the order of tabs and the selection stay as
    // they are.
    auto* bar = qobject_cast<QTabBar*>(WidgetOf(m_tabs.get()));
    if (bar) bar->setTabText(index, ToQString(title));
}

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd()
{
    if (m_frame) m_frame->RemoveChild(this);
    if (m_hWnd) DestroyWindow();
}

BOOL CMDIChildWnd::CreateChild(LPCTSTR title, CMDIFrameWnd* frame)
{
    // The frame must have been created first, because its client window becomes the child's
    // parent.
    if (!frame || !frame->GetMDIClient()) return FALSE;
    m_frame = frame;
    // WS_VISIBLE is left out, so the new child does not cover the active one before MDIActivate
    // shows it.
    if (!CWnd::Create(nullptr, title, WS_CHILD, CRect(0, kTabsHeight, 100, 100), frame->GetMDIClient(), 0))
        return FALSE;
    Impl().background = GetSysColor(COLOR_WINDOW);
    // This comes after Create because AddChild reads the window's title for the tab and lays out
    // only children that have a window.
    frame->AddChild(this);
    return TRUE;
}

void CMDIChildWnd::MDIActivate()
{
    if (m_frame) m_frame->MDIActivate(this);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(id, code, extra, info)) return TRUE;
    return CWnd::OnCmdMsg(id, code, extra, info);
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    // The caption is set before the tab is updated, since UpdateChildTab reads the title back from
    // the window. Without a document the tab takes the caption as it is.
    if (CDocument* doc = GetActiveDocument()) SetWindowText(doc->GetTitle());
    if (m_frame) m_frame->UpdateChildTab(this);
}

void CMDIChildWnd::OnClose()
{
    CDocument* doc = GetActiveDocument();
    // The document can refuse, and then the child stays open. If it agrees, closing is left to
    // OnCloseDocument; only a child without a document destroys its own window here.
    if (doc && !doc->CanCloseFrame(this)) return;
    if (doc)
        doc->OnCloseDocument();
    else
        DestroyWindow();
}

void CMDIChildWnd::OnDestroy()
{
    if (m_frame) m_frame->RemoveChild(this);
    // Cleared so that the destructor, or a late title update, no longer reaches for the frame.
    m_frame = nullptr;
    CFrameWnd::OnDestroy();
}
