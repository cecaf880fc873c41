// Documents: views, title and path, the modified flag, open and save through Serialize.
#include "platform/ui/Document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>

#include "platform/ui/DocTemplate.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Services.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

namespace {

// A CFile over a descriptor that was opened here (exclusively created).
class CAdoptedFile : public CFile {
public:
    CAdoptedFile(int fd, const CString& path)
    {
        m_fd = fd;
        m_path = path;
    }
    void SyncToDisk()
    {
        if (::fsync(m_fd) != 0) ThrowLastError();
    }
};

CString FolderOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    if (slash < 0) return CString(".");
    if (slash == 0) return CString("/");
    return path.Left(slash);
}

CString FileNameOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// Creates a new file beside the target, never following or reusing an existing name.
int CreateSiblingTemp(const CString& target, CString& tempPath)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    constexpr int kAttempts = 100;
    constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as any new file is
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        tempPath.Format("%s/.%s.%x%x.tmp", FolderOf(target).GetString(), FileNameOf(target).GetString(),
                        random(), counter.fetch_add(1));
        const int fd = ::open(tempPath.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    throw CFileException(CFileException::CauseFromErrno(errno), errno, target);
}

void SyncFolder(const CString& folder)
{
    const int fd = ::open(folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename has happened; syncing the folder is best effort
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void WriteFileReplacing(LPCTSTR pathName, const std::function<void(CFile&)>& write)
{
    const CString target(pathName ? pathName : "");
    if (target.IsEmpty()) throw CFileException(CFileException::badPath, 0, target);
    CString tempPath;
    const int fd = CreateSiblingTemp(target, tempPath);
    struct stat existing{};
    // An existing file keeps its permissions through the replacement.
    if (::stat(target.GetString(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    try {
        CAdoptedFile file(fd, tempPath);
        write(file);
        file.Flush();
        file.SyncToDisk();
        file.Close();
        if (::rename(tempPath.GetString(), target.GetString()) != 0)
            throw CFileException(CFileException::CauseFromErrno(errno), errno, target);
    } catch (...) {
        ::unlink(tempPath.GetString());
        throw;
    }
    SyncFolder(FolderOf(target));
}

CDocument::CDocument()
{
    MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
    MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
    MapCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
}

CDocument::~CDocument()
{
    for (CView* view : m_views) view->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR title)
{
    m_strTitle = title ? CString(title) : CString();
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame(); frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    for (CFrameWnd* frame : frames) frame->OnUpdateFrameTitle(TRUE);
}

void CDocument::SetPathName(LPCTSTR pathName, BOOL addToMru)
{
    m_strPathName = pathName ? CString(pathName) : CString();
    SetTitle(FileNameOf(m_strPathName));
    if (addToMru && !m_strPathName.IsEmpty())
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view)
{
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->m_pDocument = nullptr;
    // A document whose last view went away (its frame closed) goes too.
    if (m_views.empty() && m_bAutoDelete && !m_closing) OnCloseDocument();
}

POSITION CDocument::GetFirstViewPosition() const
{
    // Positions are 1-based indexes, so that null ends the walk.
    return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(1));
}

CView* CDocument::GetNextView(POSITION& position) const
{
    const auto index = reinterpret_cast<std::uintptr_t>(position);
    if (index == 0 || index > m_views.size()) {
        position = nullptr;
        return nullptr;
    }
    position = index < m_views.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return m_views[index - 1];
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, void* hintObject)
{
    const std::vector<CView*> views = m_views;
    for (CView* view : views)
        if (view != sender) view->OnUpdate(sender, hint, hintObject);
}

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR pathName)
{
    CFile file;
    CFileException error(CFileException::none, 0, CString(pathName ? pathName : ""));
    if (!file.Open(pathName, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ReportSaveLoadException(pathName, &error, FALSE);
        return FALSE;
    }
    DeleteContents();
    SetModifiedFlag(TRUE);  // dirty while the contents are half read
    try {
        CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        Serialize(archive);
        archive.Close();
        file.Close();
    } catch (const CException& e) {
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(pathName, &e, FALSE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR pathName)
{
    try {
        WriteFileReplacing(pathName, [this](CFile& file) {
            CArchive archive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
            Serialize(archive);
            archive.Close();
        });
    } catch (const CException& e) {
        ReportSaveLoadException(pathName, &e, TRUE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::Serialize(CArchive&) {}

void CDocument::OnCloseDocument()
{
    if (m_closing) return;
    m_closing = true;
    std::vector<HWND> frames;
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame(); frame && std::find(frames.begin(), frames.end(), frame->m_hWnd) == frames.end())
            frames.push_back(frame->m_hWnd);
    for (HWND hwnd : frames)
        if (CWnd* frame = CWnd::FromHandle(hwnd)) frame->DestroyWindow();
    DeleteContents();
    m_closing = false;
    if (m_bAutoDelete) delete this;
}

BOOL CDocument::DoSave(LPCTSTR pathName, BOOL replace)
{
    CString newName(pathName ? pathName : "");
    if (newName.IsEmpty()) {
        newName = m_strPathName;
        if (newName.IsEmpty()) {
            newName = m_strTitle;
            CString extension;
            if (m_pDocTemplate && m_pDocTemplate->GetDocString(extension, CDocTemplate::filterExt) && !extension.IsEmpty())
                newName += extension;
        }
        CWinApp* app = AfxGetApp();
        if (!app || !app->DoPromptFileName(newName, 0, 0, FALSE, m_pDocTemplate)) return FALSE;
    }
    // A failed save leaves the previous file as it was (see WriteFileReplacing).
    if (!OnSaveDocument(newName)) return FALSE;
    if (replace) SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoFileSave()
{
    // No file yet, or a read-only one: ask for a name.
    const bool readOnly = !m_strPathName.IsEmpty() && ::access(m_strPathName.GetString(), F_OK) == 0 &&
                          ::access(m_strPathName.GetString(), W_OK) != 0;
    if (m_strPathName.IsEmpty() || readOnly) return DoSave(nullptr);
    return DoSave(m_strPathName);
}

BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    const CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CString prompt;
    prompt.Format("Save changes to %s?", name.GetString());
    switch (app->DoMessageBox(prompt, MB_YESNOCANCEL | MB_ICONEXCLAMATION, 0)) {
    case IDYES: return DoFileSave();
    case IDNO: return TRUE;
    default: return FALSE;
    }
}

BOOL CDocument::CanCloseFrame(CFrameWnd* frame)
{
    for (CView* view : m_views)
        if (view->GetParentFrame() != frame) return TRUE;  // another frame keeps the document
    return SaveModified();
}

void CDocument::ReportSaveLoadException(LPCTSTR pathName, const CException* error, BOOL saving)
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    CString prompt;
    prompt.Format(saving ? "Failed to save document %s: %s" : "Failed to open document %s: %s", pathName ? pathName : "",
                  error ? error->what() : "");
    app->DoMessageBox(prompt, MB_OK | MB_ICONEXCLAMATION, 0);
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }
void CDocument::OnFileClose()
{
    if (!SaveModified()) return;
    OnCloseDocument();
}
