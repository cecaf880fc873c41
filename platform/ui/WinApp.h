#pragma once
// The application object: start-up and shutdown hooks, the profile, document templates, the
// recent-file list and the application's own commands (new, open, recent files, exit).
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CommandRouting.h"
#include "platform/ui/Messages.h"

class CDocTemplate;
class CDocument;
class CWnd;

// The most recently used files, newest first, kept in the profile under one section.
class PLATFORM_API CRecentFileList {
public:
    CRecentFileList(UINT startId, const char* section, const char* entryFormat, int size);
    int GetSize() const { return m_size; }
    int GetCount() const { return static_cast<int>(m_files.size()); }
    const CString& operator[](int index) const { return m_files[static_cast<size_t>(index)]; }
    // Puts the file first; an entry for the same path moves up instead of repeating.
    void Add(LPCTSTR pathName);
    void Remove(int index);
    void ReadList();
    void WriteList();
    UINT GetStartId() const { return m_startId; }

private:
    UINT m_startId;
    CString m_section;
    CString m_entryFormat;
    int m_size;
    std::vector<CString> m_files;
};

class PLATFORM_API CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FileNothing = -1 } m_nShellCommand = FileNew;
    CString m_strFileName;
    BOOL m_bShowSplash = TRUE;
    // One argument of the command line: a flag (without its '-' or '/') or a file.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);
    virtual ~CCommandLineInfo();
};

class PLATFORM_API CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR appName = nullptr);  // becomes the application object
    ~CWinApp() override;

    CString m_pszAppName;
    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    HINSTANCE m_hInstance = nullptr;

    // Start-up and shutdown: Run calls InitInstance, the event loop, then ExitInstance.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL OnIdle(LONG count);

    // The profile: an INI file under the user's configuration folder named by the key.
    void SetRegistryKey(LPCTSTR key);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    // Reads the recent-file list of `mruSize` entries (section "Recent File List").
    void LoadStdProfileSettings(UINT mruSize = 4);
    CRecentFileList* GetRecentFileList() const { return m_recentFiles.get(); }
    virtual void AddToRecentFileList(LPCTSTR pathName);

    // Documents
    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);

    // Command line
    void ParseCommandLine(CCommandLineInfo& info, int argc, char** argv);
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // The framework's commands (mapped in the constructor)
    void OnFileNew();
    void OnFileOpen();
    BOOL OnOpenRecentFile(UINT id);
    void OnAppExit();

    // Questions to the user go through here, so a program or a test can answer them.
    virtual int DoMessageBox(LPCTSTR prompt, UINT type, UINT helpId);
    // Asks for a file name to open or save (the file dialog service); FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT titleId, DWORD flags, BOOL openFile,
                                  CDocTemplate* docTemplate);

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::unique_ptr<CRecentFileList> m_recentFiles;
};

PLATFORM_API CWinApp* AfxGetApp();
PLATFORM_API CWnd* AfxGetMainWnd();
