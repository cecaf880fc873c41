// Views and form views.
#include "platform/ui/Frame.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

CView::CView() = default;
// Leaving the document here keeps its list of views from holding a destroyed one; a view that has
// no document skips the step.
CView::~CView()
{
    if (m_document) m_document->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
void CView::OnUpdate(CView*, LPARAM, CCmdTarget*) { Invalidate(); }
void CView::OnActivateView(BOOL, CView*, CView*) {}
void CView::OnDraw(CDC*) {}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

// The walk starts at the parent and goes outwards, so the nearest enclosing frame wins and windows
// in between are passed over.
CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* w = GetParent(); w; w = w->GetParent()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    }
    return nullptr;
}

// The order lets a view, then its document, replace the built-in printing: RunDefaultPrintCommand
// sees a print command only when neither has handled it.
BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info)
{
    if (CWnd::OnCmdMsg(id, code, extra, info)) return TRUE;
    if (m_document && m_document->OnCmdMsg(id, code, extra, info)) return TRUE;
    return RunDefaultPrintCommand(this, id, code, info);
}

CFormView::CFormView(UINT templateId, HINSTANCE module) : m_templateId(templateId), m_module(module) {}

BOOL CFormView::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CView::Create(className, windowName, style, rect, parent, id)) return FALSE;
    DialogTemplate t;
    if (!FindDialog(m_module, m_templateId, t)) return FALSE;
    t.style |= WS_CHILD | WS_VISIBLE;
    m_form = std::make_unique<CDialog>();
    m_form->SetResourceModule(m_module);
    // The form's controls notify the view, as a form view is their dialog.
    if (!m_form->CreateIndirect(t, this)) return FALSE;
    m_form->MapMessage(WM_COMMAND, [this](WPARAM w, LPARAM l) { return SendMessage(WM_COMMAND, w, l); });
    m_form->MapMessage(WM_NOTIFY, [this](WPARAM w, LPARAM l) { return SendMessage(WM_NOTIFY, w, l); });
    // The form is a child of the view, so it sits at the view's origin, not at rect's: a rect of
    // (10, 20, 310, 220) gives a 300 by 200 form at 0, 0.
    m_form->MoveWindow(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    return TRUE;
}

BOOL CFormView::UpdateData(BOOL saveAndValidate)
{
    return RunDataExchange(this, saveAndValidate, [this](CDataExchange* dx) { DoDataExchange(dx); });
}

void CFormView::DoDataExchange(CDataExchange*) {}

// Controls are filled first, so an OnUpdate override called by the base finds them already loaded.
void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

// Puts a new window in the place of a template control, under the same id and parent. A missing
// control, or a replacement that already has a window, returns FALSE with nothing changed.
BOOL ReplaceDlgItem(CWnd* parent, UINT id, CWnd& replacement, LPCTSTR className)
{
    CWnd* old = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!old || replacement.m_hWnd) return FALSE;
    CWnd* container = old->GetParent();
    CRect rect;
    old->GetWindowRect(&rect);
    container->ScreenToClient(&rect);
    // The style bit counts by itself, because IsWindowVisible is also false while a parent is
    // still hidden.
    const bool visible = old->IsWindowVisible() || !(old->GetStyle() & WS_VISIBLE) == false;
    // Position and visibility must be read before this, as they go with the old window.
    old->DestroyWindow();
    return replacement.Create(className, nullptr, WS_CHILD | (visible ? WS_VISIBLE : 0), rect, container, id);
}
