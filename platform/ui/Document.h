#pragma once
// CDocument: a document's data with its title, path, modified flag and views. Opening and
// saving go through Serialize with an archive on the file; a save writes a temporary file in
// the target's folder and renames it over the target only when everything was written, so a
// failed save never destroys the previous file.
#include <functional>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CString.h"
#include "platform/core/Collections.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Export.h"
#include "platform/ui/CommandRouting.h"

class CView;
class CDocTemplate;
class CFrameWnd;

class PLATFORM_API CDocument : public CCmdTarget {
public:
    CDocument();  // maps the save, save-as and close commands
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title);  // and the titles of its frames
    const CString& GetPathName() const { return m_strPathName; }
    // The document's file; its title becomes the file's name. Added to the recent-file list.
    virtual void SetPathName(LPCTSTR pathName, BOOL addToMru = TRUE);
    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Views
    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& position) const;
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, void* hintObject = nullptr);

    // Life
    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR pathName);
    virtual BOOL OnSaveDocument(LPCTSTR pathName);
    virtual void OnCloseDocument();  // closes its frames and deletes the document
    virtual void Serialize(CArchive& archive);

    // Saving on request: DoSave with a null name asks for one (save as).
    virtual BOOL DoSave(LPCTSTR pathName, BOOL replace = TRUE);
    virtual BOOL DoFileSave();
    // Asked before the document closes: yes saves, no discards, cancel keeps it open.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    virtual void ReportSaveLoadException(LPCTSTR pathName, const CException* error, BOOL saving);

    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();

    // The document's template sets this when it makes the document.
    void SetDocTemplate(CDocTemplate* docTemplate) { m_pDocTemplate = docTemplate; }

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    BOOL m_bAutoDelete = TRUE;  // deleted when its last view goes
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_views;

private:
    bool m_closing = false;
};

// Writes `pathName` through `write` (which fills the file given): a temporary file in the same
// folder, flushed to disk, then renamed over the target. Throws what `write` throws or a
// CFileException; the target is untouched on any failure and the temporary file removed.
PLATFORM_API void WriteFileReplacing(LPCTSTR pathName, const std::function<void(CFile&)>& write);
