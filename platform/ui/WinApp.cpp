// The application object: start-up, the profile, templates, the recent-file list.
#include "platform/ui/WinApp.h"

#include <algorithm>

#include "platform/core/Profile.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CommandIds.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Services.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/View.h"

namespace {
// Keeps the single application object and what start-up hangs on it: document templates, the
// recent-file list and profile access. The constructor registers the object for AfxGetApp and maps
// the recent-file and exit commands. LoadStdProfileSettings creates the recent-file list, and
// until then the code here treats the list as absent. Opening goes through OpenDocumentFile,
// whether it comes from the command line, the file dialog or a recent-file item. Run enters the
// event loop and finishes with ExitInstance, which writes the list back to the profile.
CWinApp* g_app = nullptr;
// Both ends of the id range count, hence the + 1. LoadStdProfileSettings caps the list here so
// that each entry has a command id.
constexpr UINT kMaxRecentFiles = ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1;
}  // namespace

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

// ---- CRecentFileList --------------------------------------------------------------------------
CRecentFileList::CRecentFileList(UINT startId, const char* section, const char* entryFormat, int size)
    : m_startId(startId), m_section(section), m_entryFormat(entryFormat), m_size(std::max(size, 0))
{
}

// With size 4 and the list a, b, c, d, adding c gives c, a, b, d; adding e then gives e, c, a, b,
// and d drops off the end.
void CRecentFileList::Add(LPCTSTR pathName)
{
    if (!pathName || !*pathName || m_size == 0) return;
    // Copied first, because pathName may point into an entry that the next line erases.
    const CString path(pathName);
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_size) m_files.resize(static_cast<size_t>(m_size));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount()) m_files.erase(m_files.begin() + index);
}

void CRecentFileList::ReadList()
{
    // Missing or empty entries are skipped, so File1 and File3 alone load as two adjacent items,
    // which the next WriteList stores as File1 and File2.
    m_files.clear();
    for (int i = 0; i < m_size; ++i) {
        CString entry;
        entry.Format(m_entryFormat.GetString(), i + 1);
        const CString path = vyn::GetProfileString(m_section, entry, "");
        if (!path.IsEmpty()) m_files.push_back(path);
    }
}

void CRecentFileList::WriteList()
{
    // The section is written whole: stale entries of a longer list must not come back.
    vyn::WriteProfileString(m_section, nullptr, nullptr);
    for (int i = 0; i < GetCount(); ++i) {
        CString entry;
        entry.Format(m_entryFormat.GetString(), i + 1);
        vyn::WriteProfileString(m_section, entry, m_files[static_cast<size_t>(i)]);
    }
}

// ---- CCommandLineInfo -------------------------------------------------------------------------
CCommandLineInfo::~CCommandLineInfo() = default;

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL)
{
    if (flag || !param) return;  // the framework's own flags (/Embedding, /p ...) do not apply here
    // The first plain argument becomes the file to open; later ones are ignored.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

// ---- CWinApp ----------------------------------------------------------------------------------
CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName ? appName : "")
{
    g_app = this;
    MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](UINT id) { OnOpenRecentFile(id); });
    // Runs for each item of the range: index 0 shows "&1 " and its path. An id beyond the list
    // keeps its present text and is grayed.
    MapUpdateCommandUIRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](CCmdUI* ui) {
        const int index = static_cast<int>(ui->m_nID - ID_FILE_MRU_FILE1);
        const bool present = m_recentFiles && index < m_recentFiles->GetCount();
        if (present) {
            CString text;
            text.Format("&%d %s", index + 1, (*m_recentFiles)[index].GetString());
            ui->SetText(text);
        }
        ui->Enable(present);
    });
    MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
}

CWinApp::~CWinApp()
{
    // Another application object may have registered itself since, and its registration must
    // survive this one's end.
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance()
{
    if (m_recentFiles) m_recentFiles->WriteList();
    return 0;
}

// ExitInstance runs once the event loop has ended, and its value becomes the result of Run.
int CWinApp::Run()
{
    vyn::ui::EnsureApplication();
    vyn::ui::RunEventLoop();
    return ExitInstance();
}

BOOL CWinApp::OnIdle(LONG)
{
    vyn::ui::RunIdleHandlers();
    return FALSE;
}

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    vyn::SetRegistryKey(key);
    if (!m_pszAppName.IsEmpty()) vyn::SetProfileName(m_pszAppName);
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    return vyn::GetProfileInt(section, entry, defaultValue);
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue)
{
    return vyn::GetProfileString(section, entry, defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    return vyn::WriteProfileInt(section, entry, value);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    return vyn::WriteProfileString(section, entry, value);
}

void CWinApp::LoadStdProfileSettings(UINT mruSize)
{
    const UINT size = std::min(mruSize, kMaxRecentFiles);
    m_recentFiles = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d", static_cast<int>(size));
    m_recentFiles->ReadList();
}

// Written to the profile at once, so the list does not depend on an orderly exit.
void CWinApp::AddToRecentFileList(LPCTSTR pathName)
{
    if (!m_recentFiles) return;
    m_recentFiles->Add(pathName);
    m_recentFiles->WriteList();
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate)
{
    if (docTemplate) m_templates.push_back(std::move(docTemplate));
}

// Every template is asked for an open document of that path before anything is opened. Only when
// none has it does the first template open the file, so the order of AddDocTemplate calls matters.
CDocument* CWinApp::OpenDocumentFile(LPCTSTR pathName)
{
    if (m_templates.empty()) return nullptr;
    for (const auto& docTemplate : m_templates) {
        if (CDocument* open = docTemplate->FindOpenDocument(pathName)) {
            // Already open: bring its frame forward instead of opening it twice.
            if (!open->GetViews().empty())
                if (CFrameWnd* frame = open->GetViews().front()->GetParentFrame()) frame->ActivateFrame();
            return open;
        }
    }
    return m_templates.front()->OpenDocumentFile(pathName);
}

BOOL CWinApp::SaveAllModified()
{
    // Stops at the first template that reports FALSE; those after it are not asked.
    for (const auto& docTemplate : m_templates)
        if (!docTemplate->SaveAllModified()) return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (const auto& docTemplate : m_templates) docTemplate->CloseAllDocuments(endSession);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, int argc, char** argv)
{
    // argv[0] is the program itself, so parameters start at 1. "-x" is handed on as "x" with the
    // flag set.
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        // Only a leading '-' marks a flag: '/' starts an absolute path on this system.
        const bool flag = param[0] == '-';
        info.ParseParam(flag ? param + 1 : param, flag, i + 1 == argc);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        if (m_templates.empty()) return FALSE;
        // A null path asks the template for a new document.
        return m_templates.front()->OpenDocumentFile(nullptr) != nullptr;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName) != nullptr;
    default: return TRUE;
    }
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (!DoPromptFileName(name, 0, 0, TRUE, nullptr)) return;
    OpenDocumentFile(name);
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    // An id below the range wraps in the unsigned subtraction and turns negative in the cast,
    // which the next line rejects.
    const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
    if (!m_recentFiles || index < 0 || index >= m_recentFiles->GetCount()) return FALSE;
    // A copy, since opening a document may reorder the list through AddToRecentFileList.
    const CString path = (*m_recentFiles)[index];
    if (OpenDocumentFile(path)) return TRUE;
    // A file that cannot be opened any more leaves the list.
    m_recentFiles->Remove(index);
    m_recentFiles->WriteList();
    return FALSE;
}

void CWinApp::OnAppExit()
{
    // Sent as a close request rather than destroying the window, so the main window's own WM_CLOSE
    // handling decides.
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

int CWinApp::DoMessageBox(LPCTSTR prompt, UINT type, UINT helpId) { return ::AfxMessageBox(prompt, type, helpId); }

// fileName goes in as the dialog's initial name and is replaced only when the user confirms.
// Without a template the first one supplies the filter and the default extension.
BOOL CWinApp::DoPromptFileName(CString& fileName, UINT, DWORD flags, BOOL openFile, CDocTemplate* docTemplate)
{
    if (!docTemplate && !m_templates.empty()) docTemplate = m_templates.front().get();
    CString filter, extension;
    if (docTemplate) {
        CString filterName;
        docTemplate->GetDocString(filterName, CDocTemplate::filterName);
        docTemplate->GetDocString(extension, CDocTemplate::filterExt);
        // A name "Drawings" with extension ".drw" gives "Drawings|*.drw|"; the line for all files
        // then closes the list with its double bar.
        if (!filterName.IsEmpty() && !extension.IsEmpty()) filter.Format("%s|*%s|", filterName.GetString(), extension.GetString());
    }
    filter += "All Files (*.*)|*.*||";
    // The dialog takes the default extension without its dot: ".drw" becomes "drw".
    if (extension.GetLength() > 0 && extension[0] == '.') extension = extension.Mid(1);
    const DWORD dialogFlags = flags | (openFile ? OFN_FILEMUSTEXIST : (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    CFileDialog dialog(openFile, extension.IsEmpty() ? nullptr : extension.GetString(), fileName, dialogFlags, filter, m_pMainWnd);
    if (dialog.DoModal() != IDOK) return FALSE;
    fileName = dialog.GetPathName();
    return TRUE;
}
