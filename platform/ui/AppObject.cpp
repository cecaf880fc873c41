// The application object: the recent-file list, document templates it owns and the idle loop.
#include "platform/ui/Frame.h"

#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/core/CFile.h"
#include "platform/core/Profile.h"
#include "platform/ui/CDC.h"
#include "platform/ui/SafeFile.h"
#include "platform/ui/Services.h"
#include "platform/ui/internal/ControlHelpers.h"
#include "platform/ui/internal/FrameHelpers.h"

using namespace vyn::ui;

namespace {
CWinApp* g_app = nullptr;
constexpr const char* kRecentSection = "Recent File List";

bool AppPreTranslate(MSG* msg) { return g_app && g_app->PreTranslateMessage(msg); }

// Whole-process start-up timing (bench/): with this variable set the program writes "usable" on
// its standard output once its main window is shown and the event loop is free again, then closes
// that window as the user would.
constexpr const char* kExitWhenUsableVariable = "VYN_EXIT_WHEN_USABLE";
constexpr int kLongestWaitForShowMs = 10'000;

bool IsExposed(CWnd* wnd)
{
    const QWidget* widget = wnd ? WidgetOf(wnd) : nullptr;
    return widget && widget->windowHandle() && widget->windowHandle()->isExposed();
}

// Shown: the window system exposed the main window, and what that queued (its first paint among
// it) is handled. Usable: an event posted after that is answered.
void ExitWhenUsable(CWinApp& app)
{
    ProcessEventsFor(kLongestWaitForShowMs, [&app] { return IsExposed(app.m_pMainWnd); });
    ProcessPendingEvents();
    PostToUiThread([&app] {
        std::fputs("usable\n", stdout);
        std::fflush(stdout);
        if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd)
            app.m_pMainWnd->PostMessage(WM_CLOSE);
        else
            QuitEventLoop(0);
    });
}
}  // namespace

// ---- recent files -----------------------------------------------------------------------------
void CRecentFileList::Add(const CString& path)
{
    if (path.IsEmpty() || m_size <= 0) return;
    std::erase_if(m_files, [&](const CString& f) { return f.CompareNoCase(path) == 0; });
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_size) m_files.resize(static_cast<size_t>(m_size));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount()) m_files.erase(m_files.begin() + index);
}

CString CRecentFileList::operator[](int index) const
{
    return index >= 0 && index < GetCount() ? m_files[static_cast<size_t>(index)] : CString();
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 1; i <= m_size; ++i) {
        CString entry;
        entry.Format("File%d", i);
        const CString path = vyn::GetProfileString(kRecentSection, entry, "");
        if (!path.IsEmpty()) m_files.push_back(path);
    }
}

void CRecentFileList::WriteList() const
{
    const CProfile::CSaveHold oneSave(vyn::AppProfile());  // the batch replaces the file once
    vyn::WriteProfileString(kRecentSection, nullptr, nullptr);
    for (int i = 0; i < GetCount(); ++i) {
        CString entry;
        entry.Format("File%d", i + 1);
        vyn::WriteProfileString(kRecentSection, entry, m_files[static_cast<size_t>(i)]);
    }
}

namespace {
// The sub-menu and position of a command's item, searching the whole tree.
bool FindItem(CMenu& menu, UINT id, CMenu*& owner, int& position)
{
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        if (menu.GetMenuItemID(i) == id) {
            owner = &menu;
            position = i;
            return true;
        }
        if (CMenu* sub = menu.GetSubMenu(i); sub && FindItem(*sub, id, owner, position)) return true;
    }
    return false;
}
}  // namespace

void CRecentFileList::UpdateMenu(CMenu& menu)
{
    for (UINT id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_LAST; ++id)
        menu.DeleteMenu(id, MF_BYCOMMAND);
    CMenu* owner = nullptr;
    int position = 0;
    if (!FindItem(menu, ID_FILE_MRU_FILE1, owner, position)) return;
    // A text the list did not write is the menu's own (a menu made anew, in the language in force):
    // what the item shows again once the list is empty, rather than the last file's name.
    CString shown;
    owner->GetMenuString(static_cast<UINT>(position), shown, MF_BYPOSITION);
    if (std::find(m_entryTexts.begin(), m_entryTexts.end(), shown) == m_entryTexts.end()) m_emptyText = shown;
    if (m_files.empty()) {
        const CString text = m_emptyText.IsEmpty() ? CString("Recent File") : m_emptyText;
        owner->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_GRAYED, ID_FILE_MRU_FILE1, text);
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        CString text;
        text.Format("&%d %s", i + 1, FileNameOf(m_files[static_cast<size_t>(i)]).GetString());
        if (std::find(m_entryTexts.begin(), m_entryTexts.end(), text) == m_entryTexts.end())
            m_entryTexts.push_back(text);
        const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        if (i == 0)
            owner->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, id, text);
        else
            owner->InsertMenu(static_cast<UINT>(position + i), MF_BYPOSITION | MF_STRING, id, text);
    }
}

// ---- application ------------------------------------------------------------------------------
// Without a name of its own the application is called as its executable file is.
CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName && *appName ? CString(appName) : vyn::ui::ExecutableName())
{
    g_app = this;
    AfxSetAppName(m_pszAppName);
    PreTranslateHook() = &AppPreTranslate;
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
        if (!m_recent) return;
        const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
        const CString path = (*m_recent)[index];
        // A file that cannot be opened leaves the list, as the class library does.
        if (!path.IsEmpty() && !OpenDocumentFile(path)) m_recent->Remove(index);
    });
    // The entry an empty list leaves (the menu's own text) is grayed; without this the handler
    // above would enable it as it does the files' entries.
    MapUpdateCommandUIRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST,
                            [this](CCmdUI* ui) { ui->Enable(m_recent && m_recent->GetCount() > 0); });
    MapCommand(ID_APP_EXIT, [this] {
        if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
    });
}

CWinApp::~CWinApp()
{
    if (g_app == this) {
        g_app = nullptr;
        PreTranslateHook() = nullptr;
    }
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance()
{
    if (m_recent) m_recent->WriteList();
    return 0;
}

int CWinApp::Run()
{
    EnsureApplication();
    AddIdleHandler(this, [this] { OnIdle(0); });
    if (const char* exitWhenUsable = std::getenv(kExitWhenUsableVariable); exitWhenUsable && *exitWhenUsable)
        PostToUiThread([this] { ExitWhenUsable(*this); });
    const int code = RunEventLoop();
    RemoveIdleHandler(this);
    // ExitInstance runs once: it closes what the program opened.
    const int exitCode = ExitInstance();
    return exitCode ? exitCode : code;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWinApp::OnIdle(LONG)
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnUpdateFrameUI();
    return FALSE;
}

void CWinApp::SetRegistryKey(LPCTSTR key) { vyn::SetRegistryKey(key); }
UINT CWinApp::GetProfileInt(LPCTSTR s, LPCTSTR e, int d) { return vyn::GetProfileInt(s, e, d); }
CString CWinApp::GetProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR d) { return vyn::GetProfileString(s, e, d); }
BOOL CWinApp::WriteProfileInt(LPCTSTR s, LPCTSTR e, int v) { return vyn::WriteProfileInt(s, e, v); }
BOOL CWinApp::WriteProfileString(LPCTSTR s, LPCTSTR e, LPCTSTR v) { return vyn::WriteProfileString(s, e, v); }

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles)
{
    m_recent = std::make_unique<CRecentFileList>(static_cast<int>(maxRecentFiles));
    m_recent->ReadList();
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    if (m_recent && path) m_recent->Add(path);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) { vyn::ui::ParseCommandLine(GetProgramArguments(), info); }

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew: OnFileNew(); return TRUE;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(info.m_strFileName) != nullptr;
    default: return TRUE;  // nothing else is served by this program's shell
    }
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    if (docTemplate) m_templates.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const { return m_templates.empty() ? nullptr : m_templates.front().get(); }

CDocument* CWinApp::OpenDocumentFile(LPCTSTR path)
{
    CDocTemplate* t = GetFirstDocTemplate();
    if (!t) return nullptr;
    // The same file twice shows the document already open.
    for (const auto& doc : t->GetDocuments()) {
        if (path && doc->GetPathName().CompareNoCase(path) == 0) {
            if (!doc->GetViews().empty()) {
                if (auto* child = dynamic_cast<CMDIChildWnd*>(doc->GetViews().front()->GetParentFrame()))
                    child->MDIActivate();
            }
            return doc.get();
        }
    }
    return t->OpenDocumentFile(path);
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* t = GetFirstDocTemplate()) t->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CDocTemplate* t = GetFirstDocTemplate();
    CFileDialog dialog(TRUE, t ? t->GetDefaultExt().GetString() : nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, t ? t->GetFilter().GetString() : nullptr, m_pMainWnd);
    if (dialog.DoModal() == IDOK) OpenDocumentFile(dialog.GetPathName());
}

BOOL CWinApp::SaveAllModified()
{
    for (const auto& t : m_templates) {
        for (const auto& doc : t->GetDocuments()) {
            if (!doc->SaveModified()) return FALSE;
        }
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL)
{
    for (const auto& t : m_templates)
        t->CloseAllDocuments();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
