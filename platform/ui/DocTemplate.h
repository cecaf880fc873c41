#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/DocView.h"
#include "platform/ui/FrameWnd.h"

// Makes documents with their frame and view: new, or opened from a file.
class PLATFORM_API CDocTemplate : public CCmdTarget {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CMDIChildWnd>()>;
    using ViewFactory = std::function<std::unique_ptr<CView>()>;
    // `strings`: the class library's document strings "\n<doc name>\n<file new name>\n<filter name>\n<.ext>".
    CDocTemplate(LPCTSTR strings, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;
    virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE);
    void CloseDocument(CDocument* document);
    void CloseAllDocuments();
    const std::vector<std::unique_ptr<CDocument>>& GetDocuments() const { return m_documents; }
    CString GetFilter() const;      // "Name (*.ext)|*.ext||"
    CString GetDefaultExt() const;  // without the dot
    CString GetDocName() const;
    CMDIFrameWnd* m_pMainFrame = nullptr;  // where children open; the application's main window by default

private:
    struct Parts {
        std::unique_ptr<CMDIChildWnd> frame;
        std::unique_ptr<CView> view;
    };
    CString m_strings[5];
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    std::vector<std::unique_ptr<CDocument>> m_documents;
    std::vector<std::pair<CDocument*, Parts>> m_parts;
    int m_untitled = 0;
};
using CMultiDocTemplate = CDocTemplate;
