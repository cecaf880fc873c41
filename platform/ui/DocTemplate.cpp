// Document templates: making documents with their frames and views.
#include "platform/ui/DocTemplate.h"

#include <algorithm>

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Resources.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

CDocTemplate::CDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                           HINSTANCE module)
    : m_resourceId(resourceId), m_module(module), m_documentFactory(std::move(document)),
      m_frameFactory(std::move(frame)), m_viewFactory(std::move(view))
{
}

CDocTemplate::~CDocTemplate()
{
    for (CDocument* document : m_documents) document->SetDocTemplate(nullptr);
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const
{
    text.Empty();
    CString all;
    if (!vyn::ui::LoadStringFrom(m_module, m_resourceId, all)) return FALSE;
    int start = 0;
    for (int field = 0; field <= index; ++field) {
        const int end = all.Find('\n', start);
        if (field == index) {
            text = end < 0 ? all.Mid(start) : all.Mid(start, end - start);
            return TRUE;
        }
        if (end < 0) return FALSE;
        start = end + 1;
    }
    return FALSE;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CDocument* document = m_documentFactory ? m_documentFactory() : nullptr;
    if (document) AddDocument(document);
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd*)
{
    CFrameWnd* frame = m_frameFactory ? m_frameFactory() : nullptr;
    if (!frame) return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = m_viewFactory;
    context.m_pCurrentDoc = document;
    context.m_pNewDocTemplate = this;
    // A frame that fails to be made has destroyed itself (its window's end deletes it).
    if (!frame->LoadFrameFrom(m_module, m_resourceId, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, AfxGetMainWnd(), &context))
        return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible)
{
    frame->InitialUpdateFrame(document, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* document)
{
    CString name;
    if (!GetDocString(name, fileNewName) || name.IsEmpty()) GetDocString(name, docName);
    if (name.IsEmpty()) name = "Untitled";
    CString title;
    title.Format("%s%u", name.GetString(), ++m_untitledCount);
    document->SetTitle(title);
}

CDocument* CDocTemplate::OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible)
{
    CDocument* document = CreateNewDocument();
    if (!document) return nullptr;
    const CWnd* frameOrNull = CreateNewFrame(document, nullptr);
    if (!frameOrNull) {
        delete document;
        return nullptr;
    }
    const HWND frame = frameOrNull->m_hWnd;
    const bool ok = pathName ? document->OnOpenDocument(pathName) : (SetDefaultTitle(document), document->OnNewDocument());
    if (!ok) {
        // Closing the frame removes its view, and the document with its last view.
        if (CWnd* w = CWnd::FromHandle(frame)) w->DestroyWindow();
        return nullptr;
    }
    if (pathName) document->SetPathName(pathName);
    if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(frame))) InitialUpdateFrame(f, document, makeVisible);
    return document;
}

void CDocTemplate::AddDocument(CDocument* document)
{
    if (std::find(m_documents.begin(), m_documents.end(), document) != m_documents.end()) return;
    m_documents.push_back(document);
    document->SetDocTemplate(this);
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document), m_documents.end());
}

CDocument* CDocTemplate::FindOpenDocument(LPCTSTR pathName) const
{
    if (!pathName) return nullptr;
    for (CDocument* document : m_documents)
        if (document->GetPathName() == pathName) return document;
    return nullptr;
}

BOOL CDocTemplate::SaveAllModified()
{
    const std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents)
        if (!document->SaveModified()) return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    const std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents) document->OnCloseDocument();
}

CMultiDocTemplate::CMultiDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view,
                                     HINSTANCE module)
    : CDocTemplate(resourceId, std::move(document), std::move(frame), std::move(view), module)
{
}

CMultiDocTemplate::~CMultiDocTemplate() = default;
