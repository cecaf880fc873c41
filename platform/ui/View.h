#pragma once
// Views: a document's window inside a frame. CView paints through OnDraw (on screen and on a
// printer); CFormView is a form made from a dialog template whose custom controls are places
// for windows the code creates.
#include <memory>

#include "platform/core/Export.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CommandRouting.h"

class CDocument;
class CFrameWnd;
class CPrintInfo;

class PLATFORM_API CView : public CWnd, public CCmdTarget {
public:
    CView();
    ~CView() override;  // leaves its document

    using CCmdTarget::MapCommand;
    using CCmdTarget::MapCommandRange;
    using CCmdTarget::OnCmdMsg;

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    // The view's own commands, then its document's.
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnInitialUpdate();  // OnUpdate(nullptr, 0, nullptr)
    virtual void OnUpdate(CView* sender, LPARAM hint, void* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activeView, CView* deactivatedView);
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);

    // Printing (see Print.h): the framework's print and preview commands call these in turn.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);  // OnDraw by default
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
    BOOL DoPreparePrinting(CPrintInfo* info);
    // Print and print preview write to the print target (a PDF or image file, Print.h).
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    friend class CDocument;
    friend class CFrameWnd;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void PostNcDestroy() override;  // views belong to their frame: the object goes with its window

    CDocument* m_pDocument = nullptr;
};

class CDataExchange;
class CDialog;

class PLATFORM_API CFormView : public CView {
public:
    explicit CFormView(UINT templateId);
    ~CFormView() override;

    UINT GetTemplateId() const { return m_templateId; }
    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;  // controls from members (UpdateData(FALSE))
    // Control data exchange of the form (DDX_Control takes over a custom control); the base
    // exchanges nothing.
    virtual void DoDataExchange(CDataExchange* dx);
    // TRUE: controls to members, validating (FALSE when a value is refused); FALSE: back.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // The window built from the template, which holds the form's controls.
    CWnd* GetFormWindow() const;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;  // builds the template's controls
    void OnSize(UINT type, int cx, int cy) override;

private:
    UINT m_templateId;
    std::unique_ptr<CDialog> m_form;
};
