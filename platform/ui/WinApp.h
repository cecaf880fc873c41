#pragma once
// The application object: its profile, recent files, command line and document templates.
#include <memory>
#include <vector>

#include "platform/ui/CommandLine.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StandardCommands.h"

// The recent-file list: most recent first, no duplicates (names compare without case), kept in
// the profile section "Recent File List" as File1..FileN.
class PLATFORM_API CRecentFileList {
public:
    explicit CRecentFileList(int size) : m_size(size) {}
    void Add(const CString& path);
    void Remove(int index);
    int GetSize() const { return m_size; }
    int GetCount() const { return static_cast<int>(m_files.size()); }
    CString operator[](int index) const;
    void ReadList();
    void WriteList() const;
    // Fills the menu from the item ID_FILE_MRU_FILE1 on ("1 name" entries); without files that item
    // shows the menu's own text for it, grayed.
    void UpdateMenu(CMenu& menu);

private:
    int m_size;
    std::vector<CString> m_files;
    CString m_emptyText;                // the menu's own text of the first entry, as last seen
    std::vector<CString> m_entryTexts;  // the texts written into menus as entries, to tell them from it
};

class PLATFORM_API CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    // Application-wide pre-translation (after the windows' own).
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnIdle(LONG count);

    void SetRegistryKey(LPCTSTR key);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);
    virtual void AddToRecentFileList(LPCTSTR path);
    CRecentFileList* GetRecentFileList() const { return m_recent.get(); }

    // The program's arguments (vyn::ui::SetProgramArguments) through `info`.
    void ParseCommandLine(CCommandLineInfo& info);
    // Does what the command line asked: a new document, or open the file; FALSE when that failed.
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    void AddDocTemplate(CDocTemplate* docTemplate);  // the application owns it
    CDocTemplate* GetFirstDocTemplate() const;
    virtual CDocument* OpenDocumentFile(LPCTSTR path);
    virtual void OnFileNew();
    virtual void OnFileOpen();
    // Asks every document to save; FALSE when the user cancelled.
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);
    HCURSOR LoadStandardCursor(UINT id) const { return ::LoadCursor(nullptr, id); }

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;

private:
    std::unique_ptr<CRecentFileList> m_recent;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

PLATFORM_API CWinApp* AfxGetApp();
PLATFORM_API CWnd* AfxGetMainWnd();
