// Views: painting through OnDraw, routing to the document, activation, forms.
#include "platform/ui/View.h"

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Print.h"
#include "platform/ui/Resources.h"

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument) m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    return nullptr;
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (DispatchOwnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    const UINT code = HIWORD(static_cast<DWORD>(wParam));
    if ((lParam == 0 || code == 0) && OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

int CView::OnCreate(LPCREATESTRUCT) { return 0; }

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CView::PostNcDestroy() { delete this; }

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, void*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

void CView::OnPrepareDC(CDC*, CPrintInfo* info)
{
    // A job whose length nobody set prints one page.
    if (info && info->GetMaxPage() == CPrintInfo::kUnknownPageCount && info->m_nCurPage > 1) info->m_bContinuePrinting = FALSE;
}

// ---- CFormView --------------------------------------------------------------------------------
CFormView::CFormView(UINT templateId) : m_templateId(templateId) {}
CFormView::~CFormView() = default;

void CFormView::OnDraw(CDC*) {}

int CFormView::OnCreate(LPCREATESTRUCT cs) { return CView::OnCreate(cs); }

void CFormView::DoDataExchange(void*) {}

void CFormView::OnInitialUpdate()
{
    DoDataExchange(nullptr);
    CView::OnInitialUpdate();
}
