// Views: painting through OnDraw, routing to the document, activation, forms.
#include "platform/ui/View.h"

#include "platform/ui/CDialog.h"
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
namespace {

// The form's window: a child dialog whose commands and notifications belong to its view.
class FormWindow : public CDialog {
public:
    explicit FormWindow(CView* view) : m_view(view->m_hWnd) {}
    void OnOK() override {}      // Enter and Escape do not close a form
    void OnCancel() override {}

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        CWnd* view = CWnd::FromHandle(m_view);
        return view ? static_cast<BOOL>(view->SendMessage(WM_COMMAND, wParam, lParam)) : FALSE;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_NOTIFY) {
            CWnd* view = CWnd::FromHandle(m_view);
            *result = view ? view->SendMessage(WM_NOTIFY, wParam, lParam) : 0;
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }

private:
    HWND m_view;
};

}  // namespace

CFormView::CFormView(UINT templateId) : m_templateId(templateId) {}
CFormView::~CFormView() = default;

void CFormView::OnDraw(CDC*) {}

int CFormView::OnCreate(LPCREATESTRUCT cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    HINSTANCE module = GetResourceModule();
    vyn::ui::DialogTemplate form;
    if (!vyn::ui::FindDialog(module, m_templateId, form) &&
        !vyn::ui::FindDialog(module = AfxGetResourceHandle(), m_templateId, form))
        return -1;
    form.style = (form.style | WS_CHILD) & ~WS_VISIBLE;
    m_form = std::make_unique<FormWindow>(this);
    m_form->m_hTemplateModule = module;
    if (!m_form->CreateIndirect(form, this)) return -1;
    m_form->MoveWindow(0, 0, cs ? cs->cx : 0, cs ? cs->cy : 0);
    m_form->ShowWindow(SW_SHOW);
    return 0;
}

void CFormView::OnSize(UINT, int cx, int cy)
{
    if (m_form && m_form->m_hWnd) m_form->MoveWindow(0, 0, cx, cy);
}

CWnd* CFormView::GetFormWindow() const { return m_form.get(); }

void CFormView::DoDataExchange(CDataExchange*) {}

BOOL CFormView::UpdateData(BOOL saveAndValidate)
{
    try {
        CDataExchange exchange(this, saveAndValidate);
        DoDataExchange(&exchange);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}
