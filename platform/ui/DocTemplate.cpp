// Document templates: which document, frame and view make up a document's windows.
#include "platform/ui/DocTemplate.h"
#include "platform/ui/WinApp.h"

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

CDocTemplate::CDocTemplate(LPCTSTR strings, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_makeDocument(std::move(document)),
      m_makeFrame(std::move(frame)),
      m_makeView(std::move(view))
{
    CString all = strings ? strings : "";
    int start = 0;
    for (CString& s : m_strings) {
        const int end = all.Find('\n', start);
        s = end < 0 ? all.Mid(start) : all.Mid(start, end - start);
        if (end < 0) {
            start = all.GetLength();
            continue;
        }
        start = end + 1;
    }
}

CDocTemplate::~CDocTemplate() { CloseAllDocuments(); }

CString CDocTemplate::GetDocName() const { return m_strings[1].IsEmpty() ? CString("Untitled") : m_strings[1]; }
CString CDocTemplate::GetDefaultExt() const { return vyn::ui::BareExtension(m_strings[4]); }

CString CDocTemplate::GetFilter() const
{
    if (m_strings[3].IsEmpty() || m_strings[4].IsEmpty()) return CString();
    return m_strings[3] + "|*." + GetDefaultExt() + "||";
}

// As the class library does it: the frame and the view first, so that the view (and what it
// made, such as the display a capture file's section is read into) exists while the document is
// made or loaded; the default title before a new document's own OnNewDocument may replace it.
// The view is activated only once its document is made: activation hands the document to
// whatever serves the active one, and a document refused while being made must leave the one
// active before it exactly as it was.
CDocument* CDocTemplate::OpenDocumentFile(LPCTSTR path, BOOL makeVisible)
{
    CMDIFrameWnd* main = m_pMainFrame ? m_pMainFrame : dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    std::unique_ptr<CDocument> doc = m_makeDocument();
    if (!doc) return nullptr;
    doc->m_template = this;
    Parts parts;
    if (main && m_makeFrame && m_makeView) {
        parts.frame = m_makeFrame();
        parts.view = m_makeView();
        if (!parts.frame->CreateChild(GetDocName(), main)) return nullptr;
        CRect area;
        parts.frame->GetClientRect(&area);
        doc->AddView(parts.view.get());
        if (!parts.view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, area, parts.frame.get(), AFX_IDW_PANE_FIRST)) {
            doc->RemoveView(parts.view.get());
            return nullptr;
        }
        parts.frame->SetClient(parts.view.get());
        parts.frame->SetActiveView(parts.view.get(), FALSE);
    }
    // A refused document takes its windows with it, view before frame.
    auto refuse = [&] {
        if (parts.view) doc->RemoveView(parts.view.get());
        parts.view.reset();
        parts.frame.reset();
        return nullptr;
    };
    if (path) {
        if (!doc->OnOpenDocument(path)) return refuse();
        doc->SetPathName(path);
    } else {
        CString title;
        title.Format("%s%d", GetDocName().GetString(), ++m_untitled);
        doc->SetTitle(title);
        if (!doc->OnNewDocument()) return refuse();
    }
    if (parts.frame) {
        parts.frame->OnUpdateFrameTitle();
        parts.view->OnInitialUpdate();
        if (makeVisible) parts.frame->MDIActivate();
    }
    CDocument* raw = doc.get();
    m_documents.push_back(std::move(doc));
    m_parts.emplace_back(raw, std::move(parts));
    return raw;
}

void CDocTemplate::CloseDocument(CDocument* document)
{
    auto parts = std::find_if(m_parts.begin(), m_parts.end(), [&](const auto& p) { return p.first == document; });
    if (parts != m_parts.end()) {
        Parts taken = std::move(parts->second);
        m_parts.erase(parts);
        if (taken.view) document->RemoveView(taken.view.get());
        taken.view.reset();
        taken.frame.reset();
    }
    const auto it =
        std::find_if(m_documents.begin(), m_documents.end(), [&](const auto& d) { return d.get() == document; });
    if (it != m_documents.end()) {
        std::unique_ptr<CDocument> gone = std::move(*it);
        m_documents.erase(it);
        gone->DeleteContents();
    }
}

void CDocTemplate::CloseAllDocuments()
{
    while (!m_documents.empty())
        CloseDocument(m_documents.back().get());
}
