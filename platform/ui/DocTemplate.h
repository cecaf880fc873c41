#pragma once
// Document templates: which document, frame and view classes make up a document type, and the
// type's strings (resource string of the template's id, fields separated by '\n').
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CommandRouting.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Resources.h"

class CDocument;
class CFrameWnd;
class CView;

class PLATFORM_API CDocTemplate : public CCmdTarget {
public:
    enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                 HINSTANCE module);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_resourceId; }
    BOOL GetDocString(CString& text, DocStringIndex index) const;

    // Makes a document with its frame and view; a null path makes a new document.
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE);
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible = TRUE);
    // Sets a new document's title from the template's new-file name and a running number.
    virtual void SetDefaultTitle(CDocument* document);

    void AddDocument(CDocument* document);
    void RemoveDocument(CDocument* document);
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }
    // The document already open under this path (compared as given), if any.
    CDocument* FindOpenDocument(LPCTSTR pathName) const;
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);

protected:
    UINT m_resourceId;
    HINSTANCE m_module;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    ViewFactory m_viewFactory;
    std::vector<CDocument*> m_documents;
    UINT m_untitledCount = 0;
};

class PLATFORM_API CMultiDocTemplate : public CDocTemplate {
public:
    CMultiDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                      HINSTANCE module = AfxGetResourceHandle());
    ~CMultiDocTemplate() override;
};

// A template of the classes Doc, Frame and View made with `new`, as the class library's runtime
// classes would make them.
template <class Doc, class Frame, class View>
std::unique_ptr<CMultiDocTemplate> MakeMultiDocTemplate(UINT resourceId, HINSTANCE module = AfxGetResourceHandle())
{
    return std::make_unique<CMultiDocTemplate>(
        resourceId, [] { return static_cast<CDocument*>(new Doc); }, [] { return static_cast<CFrameWnd*>(new Frame); },
        [] { return static_cast<CView*>(new View); }, module);
}
