// Documents: new, open, save (through the safe save), modified state and their views.
#include "platform/ui/Frame.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/FrameStrings.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

CDocument::CDocument()
{
    MapCommand(ID_FILE_SAVE, [this] { DoFileSave(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { DoSave(nullptr); });
    MapCommand(ID_FILE_CLOSE, [this] {
        if (SaveModified()) OnCloseDocument();
    });
}

CDocument::~CDocument()
{
    // Views that outlive their document must not reach back into it.
    for (CView* view : m_views)
        view->m_document = nullptr;
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_path.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

namespace {
// Puts `value` in place of the first "%s" of `text` at or after `from`; returns where the next
// search starts, so that a "%s" inside a value is never taken for a place.
int FillPlace(CString& text, int from, const CString& value)
{
    const int place = text.Find("%s", from);
    if (place < 0) return text.GetLength();
    text = text.Left(place) + value + text.Mid(place + 2);
    return place + value.GetLength();
}

// "Cannot open <path>: <reason>" and the like, in the program's language, for the user. A file
// error's text already begins with the path; the box says it once.
void TellFileFailure(UINT textId, const char* english, LPCTSTR path, const CException& e)
{
    const CString file = path ? path : "";
    const CString named = file + ": ";
    CString reason = e.what();
    if (!file.IsEmpty() && reason.Left(named.GetLength()) == named) reason = reason.Mid(named.GetLength());
    CString text = FrameText(textId, english);
    FillPlace(text, FillPlace(text, 0, file), reason);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}
}  // namespace

BOOL CDocument::OnOpenDocument(LPCTSTR path)
{
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        CArchive ar(&file, CArchive::load);
        DeleteContents();
        Serialize(ar);
        ar.Close();
    } catch (const CException& e) {
        // A damaged or unreadable file is the user's to hear about, never a crash.
        DeleteContents();
        TellFileFailure(AFX_IDP_FAILED_TO_OPEN_DOC, "Cannot open %s: %s", path, e);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR path)
{
    // A fresh file beside the target, moved over it once complete: a failed save leaves the old
    // file intact and touches no other file (SafeFile.h).
    try {
        WriteFileReplacing(path, [this](CFile& file) {
            CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
            Serialize(ar);
            ar.Close();
        });
    } catch (const CException& e) {
        TellFileFailure(AFX_IDP_FAILED_TO_SAVE_DOC, "Cannot save %s: %s", path, e);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    if (m_template) m_template->CloseDocument(this);  // deletes this document
}

void CDocument::DeleteContents() {}
void CDocument::Serialize(CArchive&) {}

BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    CString name = m_path.IsEmpty() ? m_title : m_path;
    // The program's text when it gives one; the name goes in by replacement, never as a format.
    CString prompt = FrameText(AFX_IDP_ASK_TO_SAVE, "Save changes to %s?");
    FillPlace(prompt, 0, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::DoSave(LPCTSTR path, BOOL replace)
{
    CString target = path ? path : "";
    if (target.IsEmpty()) {
        CString ext = m_template ? m_template->GetDefaultExt() : CString();
        CString filter = m_template ? m_template->GetFilter() : CString();
        CString proposed = m_path.IsEmpty() ? m_title : m_path;
        CFileDialog dialog(FALSE, ext.IsEmpty() ? nullptr : ext.GetString(), proposed,
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.IsEmpty() ? nullptr : filter.GetString(),
                           AfxGetMainWnd());
        if (dialog.DoModal() != IDOK) return FALSE;
        target = dialog.GetPathName();
    }
    if (!OnSaveDocument(target)) return FALSE;
    if (replace) SetPathName(target);
    return TRUE;
}

BOOL CDocument::DoFileSave() { return DoSave(m_path.IsEmpty() ? nullptr : m_path.GetString()); }

void CDocument::SetTitle(LPCTSTR title)
{
    m_title = title ? title : "";
    for (CView* view : m_views) {
        if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) child->OnUpdateFrameTitle();
    }
}

void CDocument::SetPathName(LPCTSTR path, BOOL addToRecent)
{
    m_path = path ? path : "";
    SetTitle(FileNameOf(m_path));
    if (addToRecent && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_path);
}

void CDocument::AddView(CView* view)
{
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    view->m_document = this;
}

void CDocument::RemoveView(CView* view)
{
    std::erase(m_views, view);
    if (view && view->m_document == this) view->m_document = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CCmdTarget* hintObject)
{
    for (CView* view : std::vector<CView*>(m_views)) {
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
    }
}
