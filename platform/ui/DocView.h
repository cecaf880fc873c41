#pragma once
// Documents and their views (plain, printing and made from a dialog template).
#include <memory>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Printing.h"

class CDocTemplate;
class CFrameWnd;
class CView;

class PLATFORM_API CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR path);
    virtual BOOL OnSaveDocument(LPCTSTR path);
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    virtual void Serialize(CArchive& ar);
    // The "save changes?" question when modified; FALSE when the user cancelled.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);  // null path: ask with the save-as chooser
    BOOL DoFileSave();

    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified != FALSE; }
    BOOL IsModified() const { return m_modified; }
    virtual void SetTitle(LPCTSTR title);
    const CString& GetTitle() const { return m_title; }
    virtual void SetPathName(LPCTSTR path, BOOL addToRecent = TRUE);
    const CString& GetPathName() const { return m_path; }
    CDocTemplate* GetDocTemplate() const { return m_template; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CCmdTarget* hintObject = nullptr);

private:
    friend class CDocTemplate;
    CDocTemplate* m_template = nullptr;
    CString m_title;
    CString m_path;
    bool m_modified = false;
    std::vector<CView*> m_views;
};

class PLATFORM_API CView : public CWnd {
public:
    CView();
    ~CView() override;
    CDocument* GetDocument() const { return m_document; }
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CCmdTarget* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
    CFrameWnd* GetParentFrame() const;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // The class library's print flow, run by ID_FILE_PRINT, ID_FILE_PRINT_DIRECT and
    // ID_FILE_PRINT_PREVIEW unless the view maps them itself.
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    virtual void OnDraw(CDC* dc);
    void OnPaint() override;
    // Printing: the page count and the print dialog (DoPreparePrinting; FALSE cancels), then per
    // page OnPrepareDC and OnPrint (which draws with OnDraw unless overridden), between
    // OnBeginPrinting and OnEndPrinting.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    BOOL DoPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
    void RunPrintJob(CPrintInfo& info);
};

// A view made from a dialog template; its controls take part in data exchange like a dialog's.
class PLATFORM_API CFormView : public CView {
public:
    explicit CFormView(UINT templateId, HINSTANCE module = AfxGetResourceHandle());
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);
    void OnInitialUpdate() override;
    UINT GetTemplateId() const { return m_templateId; }

private:
    UINT m_templateId;
    HINSTANCE m_module;
    std::unique_ptr<CDialog> m_form;
};

// Puts `replacement` in place of the control `id` of `parent` (same place, id and visibility):
// how a form's custom control becomes a window of the program.
PLATFORM_API BOOL ReplaceDlgItem(CWnd* parent, UINT id, CWnd& replacement, LPCTSTR className = nullptr);
