#pragma once
// The application object, documents and views, frame windows (single and multi-document with
// tabbed children), document templates, the status bar and tool bars.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CommandLine.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuUsage.h"
#include "platform/ui/Printing.h"
#include "platform/ui/ToolIcons.h"

class CDocument;
class CView;
class CFrameWnd;
class CMDIChildWnd;
class CDocTemplate;
class CStatusBar;

// Standard command ids
constexpr UINT ID_FILE_NEW = 0xE100, ID_FILE_OPEN = 0xE101, ID_FILE_CLOSE = 0xE102, ID_FILE_SAVE = 0xE103,
               ID_FILE_SAVE_AS = 0xE104, ID_FILE_PRINT = 0xE107, ID_FILE_MRU_FILE1 = 0xE110, ID_FILE_MRU_LAST = 0xE11F,
               ID_APP_ABOUT = 0xE140, ID_APP_EXIT = 0xE141, ID_SEPARATOR = 0, AFX_IDW_STATUS_BAR = 0xE801,
               AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_PANE_FIRST = 0xE900;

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
    // Fills the menu from the item ID_FILE_MRU_FILE1 on ("1 name" entries).
    void UpdateMenu(CMenu& menu) const;

private:
    int m_size;
    std::vector<CString> m_files;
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

class PLATFORM_API CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR path);
    virtual BOOL OnSaveDocument(LPCTSTR path);
    virtual void OnCloseDocument();
    virtual void DeleteContents();
    virtual void Serialize(CArchive& ar);
    // The "save changes?" question when modified; FALSE when the user cancelled.
    virtual BOOL SaveModified();
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);  // null path: ask with the save-as chooser
    BOOL DoFileSave();

    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified != FALSE; }
    BOOL IsModified() const { return m_modified; }
    virtual void SetTitle(LPCTSTR title);
    const CString& GetTitle() const { return m_title; }
    virtual void SetPathName(LPCTSTR path, BOOL addToRecent = TRUE);
    const CString& GetPathName() const { return m_path; }
    CDocTemplate* GetDocTemplate() const { return m_template; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CCmdTarget* hintObject = nullptr);

private:
    friend class CDocTemplate;
    CDocTemplate* m_template = nullptr;
    CString m_title;
    CString m_path;
    bool m_modified = false;
    std::vector<CView*> m_views;
};

class PLATFORM_API CView : public CWnd {
public:
    CView();
    ~CView() override;
    CDocument* GetDocument() const { return m_document; }
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CCmdTarget* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
    CFrameWnd* GetParentFrame() const;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // The class library's print flow, run by ID_FILE_PRINT, ID_FILE_PRINT_DIRECT and
    // ID_FILE_PRINT_PREVIEW unless the view maps them itself.
    void OnFilePrint();
    void OnFilePrintPreview();

protected:
    virtual void OnDraw(CDC* dc);
    void OnPaint() override;
    // Printing: the page count and the print dialog (DoPreparePrinting; FALSE cancels), then per
    // page OnPrepareDC and OnPrint (which draws with OnDraw unless overridden), between
    // OnBeginPrinting and OnEndPrinting.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    BOOL DoPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
    void RunPrintJob(CPrintInfo& info);
};

// A view made from a dialog template; its controls take part in data exchange like a dialog's.
class PLATFORM_API CFormView : public CView {
public:
    explicit CFormView(UINT templateId, HINSTANCE module = AfxGetResourceHandle());
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);
    void OnInitialUpdate() override;
    UINT GetTemplateId() const { return m_templateId; }

private:
    UINT m_templateId;
    HINSTANCE m_module;
    std::unique_ptr<CDialog> m_form;
};

// Puts `replacement` in place of the control `id` of `parent` (same place, id and visibility):
// how a form's custom control becomes a window of the program.
PLATFORM_API BOOL ReplaceDlgItem(CWnd* parent, UINT id, CWnd& replacement, LPCTSTR className = nullptr);

class PLATFORM_API CStatusBar : public CWnd {
public:
    ~CStatusBar() override;
    static constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
                          SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* ids, int count);
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, LPRECT rect) const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    static constexpr int kHeight = 22;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 80;
        CString text;
    };
    std::vector<Pane> m_panes;
};

// A row of command buttons (and windows placed in it); their states follow update-UI at idle.
// A bar docks at the top of its frame or floats in a small window of its own, where its controls
// may take another size. Buttons can be hidden and shown again (the customisation of the bars).
class PLATFORM_API CToolBar : public CWnd {
public:
    CToolBar();
    ~CToolBar() override;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_TOOLBAR);
    // ID_SEPARATOR makes a gap. Texts are the buttons' captions (the tooltips too).
    BOOL SetButtons(const UINT* ids, int count, const std::vector<CString>& texts = {});
    // A button with an icon shows the icon alone; its text becomes its tooltip.
    void SetButtonIcon(UINT id, vyn::ui::ToolIcon icon);
    // A window of the program in the row (a combo box, a label), after the last item. With a
    // floating size, it takes that size while the bar floats.
    void AddControl(CWnd& control, int width, CSize floatingSize = CSize(0, 0));
    // A label; with a command id its text (and enabled state) comes from the id's update handler.
    void AddLabel(LPCTSTR text, int width);
    void AddLabel(UINT id, LPCTSTR text, int width);
    // Update-UI of buttons, labels and controls that have a command id.
    void UpdateCommandUI(CCmdTarget* target, BOOL disableIfNoHandler);
    CWnd* GetButton(UINT id) const { return GetDlgItem(static_cast<int>(id)); }
    static constexpr int kHeight = 28;

    void SetTitle(LPCTSTR title) { m_title = title ? title : ""; }
    const CString& GetTitle() const { return m_title; }
    // The commands of the bar's buttons in their order (separators left out).
    std::vector<UINT> GetButtonIds() const;
    CString GetButtonText(UINT id) const;
    // A new caption (and tooltip) for a button, e.g. in another language.
    void SetButtonText(UINT id, LPCTSTR text);
    void ShowButton(UINT id, BOOL show);
    BOOL IsButtonShown(UINT id) const;
    // A button the user adds to the bar (customising it), after the bar's own items; an icon of
    // ToolIcon::Count shows the text instead. A command already on the bar is shown, not added twice.
    void AddButton(UINT id, LPCTSTR text, vyn::ui::ToolIcon icon = vyn::ui::ToolIcon::Count);
    // The commands of the buttons the user added, in their order.
    std::vector<UINT> GetAddedButtonIds() const;
    // Every button shown again and the user's buttons gone, docked, with its controls at their
    // docked sizes.
    void Reset();

    // Floats the bar in its own window with its top-left corner at `screenPoint`.
    void Float(CPoint screenPoint);
    // Back into the frame that made it.
    void Dock();
    BOOL IsFloating() const { return m_floatHost != nullptr; }
    // The floating window's place on the screen (empty while docked).
    CRect GetFloatingRect() const;
    // The size the bar's items take: in one row while docked, at their floating sizes when floating.
    CSize CalcSize() const;

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Item;
    void Arrange();
    Item* FindItem(UINT id) const;
    std::unique_ptr<Item> MakeButton(UINT id, const CString& text);
    void ApplyTheme();
    std::vector<std::unique_ptr<Item>> m_items;
    CString m_title;
    CWnd* m_dockSite = nullptr;
    std::unique_ptr<CWnd> m_floatHost;
};

class PLATFORM_API CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;
    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = CRect(0, 0, 800, 600), CWnd* parent = nullptr, UINT menuId = 0) override;
    // A window of the program becomes the frame's client (the area between bars).
    void SetClient(CWnd* client);
    CWnd* GetClient() const { return m_client; }
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return m_menu.get(); }
    CStatusBar* GetStatusBar() const { return m_statusBar.get(); }
    CStatusBar* CreateStatusBar(const UINT* ids, int count);
    // The standard tool bar (bar id AFX_IDW_TOOLBAR), the first of the bars.
    CToolBar* CreateToolBar(const UINT* ids, int count, const std::vector<CString>& texts = {});
    CToolBar* GetToolBar() const { return m_toolBars.empty() ? nullptr : m_toolBars.front().get(); }
    // Another tool bar, docked after the others at the top; `barId` names it in the profile.
    CToolBar* AddToolBar(UINT barId, LPCTSTR title, const UINT* ids, int count, const std::vector<CString>& texts = {});
    CToolBar* FindToolBar(UINT barId) const;
    const std::vector<std::unique_ptr<CToolBar>>& GetToolBars() const { return m_toolBars; }
    // The popup menu at `position` of the menu bar shows only while a document is active.
    void SetMenuNeedsDocument(int position, BOOL needs = TRUE);
    // Shows or hides each popup of the menu bar by whether a document is active (done at idle).
    void UpdateDocumentMenus();
    void SetAccelerators(const ACCEL* table, int count);
    virtual CView* GetActiveView() const;
    void SetActiveView(CView* view);
    virtual CDocument* GetActiveDocument() const;
    virtual void RecalcLayout();
    // Update-UI of the bars (menus update as they open).
    virtual void OnUpdateFrameUI();
    void SetTitle(LPCTSTR title);
    // Docked panes take their strips of the client area here (the docking manager installs it).
    void SetLayoutHook(std::function<void(CRect& area)> hook) { m_layoutHook = std::move(hook); }
    // The shortened menus of the menu bar: which commands are rarely used, which of them the user
    // chose, whether the full menus show always or after a moment.
    CMenuUsage& MenuUsage() { return m_menuUsage; }
    // The layout of the bars (which show, which float where, which buttons are hidden, the menus'
    // usage), kept in the profile under `section`.
    void SaveBarState(LPCTSTR section) const;
    void LoadBarState(LPCTSTR section);
    void ShowControlBar(CWnd* bar, BOOL show);
    // The icons of commands, for the buttons the user adds to a bar.
    void SetCommandIcons(std::vector<std::pair<UINT, vyn::ui::ToolIcon>> icons) { m_commandIcons = std::move(icons); }
    // Adds the command's button to `bar` as the user asks: named as its menu item, with its icon.
    void AddCommandButton(CToolBar& bar, UINT id);

    BOOL PreTranslateMessage(MSG* msg) override;
    // Whether a key for `msg.hwnd`, a window inside this frame, stays out of every accelerator
    // table (this frame's and those of the frames around it), so that window gets the key as
    // typed. None by default.
    virtual BOOL KeepsKeyFromAccelerators(const MSG& msg) const;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    bool AutoMenuEnable() const override { return true; }

protected:
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    void OnDestroy() override;
    QWidget* CreateWidget(DWORD style, DWORD exStyle, QWidget* parentWidget) override;
    // Places the docked, visible tool bars in rows from `top` down; returns the bottom of the last.
    int ArrangeToolBars(int top, int width);

private:
    // A frame from the key's window up to this one keeps the key from the accelerators.
    bool IsKeyKeptFromAccelerators(const MSG& msg) const;
    std::unique_ptr<CMenu> m_menu;
    void* m_menuBar = nullptr;  // the toolkit's menu bar
    std::unique_ptr<CStatusBar> m_statusBar;
    std::vector<std::unique_ptr<CToolBar>> m_toolBars;
    std::vector<int> m_documentMenus;  // positions of popups shown only with a document
    CWnd* m_client = nullptr;
    CView* m_activeView = nullptr;
    std::vector<ACCEL> m_accelerators;
    std::function<void(CRect& area)> m_layoutHook;
    std::vector<std::pair<UINT, vyn::ui::ToolIcon>> m_commandIcons;
    CMenuUsage m_menuUsage;
};

class PLATFORM_API CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;
    BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW,
                const RECT& rect = CRect(0, 0, 800, 600), CWnd* parent = nullptr, UINT menuId = 0) override;
    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CMDIChildWnd* child);
    const std::vector<CMDIChildWnd*>& GetChildren() const { return m_children; }
    CWnd* GetMDIClient() const { return m_mdiClient.get(); }
    CTabCtrl* GetTabCtrl() const { return m_tabs.get(); }  // a tab per child, in order
    CView* GetActiveView() const override;
    CDocument* GetActiveDocument() const override;
    void RecalcLayout() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    // A child's title changed: its tab follows.
    void UpdateChildTab(CMDIChildWnd* child);
    // Switching tabs can be refused (a document busy with a capture).
    std::function<bool()> m_canSwitchChildren;

protected:
    // A right click (WM_RBUTTONUP) or double click (WM_LBUTTONDBLCLK) on a document's tab, with
    // the point on the screen. Nothing happens by default.
    virtual void OnTabClick(CMDIChildWnd* child, UINT mouseMessage, CPoint screenPoint);

private:
    friend class CMDIChildWnd;
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);
    std::unique_ptr<CWnd> m_mdiClient;
    std::unique_ptr<CTabCtrl> m_tabs;
    std::vector<CMDIChildWnd*> m_children;
    CMDIChildWnd* m_active = nullptr;
};

class PLATFORM_API CMDIChildWnd : public CFrameWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;
    BOOL CreateChild(LPCTSTR title, CMDIFrameWnd* frame);
    CMDIFrameWnd* GetMDIFrame() const { return m_frame; }
    void MDIActivate();
    void MDIDestroy();
    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    void OnUpdateFrameTitle();

protected:
    void OnClose() override;
    void OnDestroy() override;

private:
    CMDIFrameWnd* m_frame = nullptr;
};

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

// Docking panes of a frame: windows of the program in panes docked at an edge of the frame's
// client area, floating as their own small windows, hidden or shown; their places are kept in
// the profile.
enum class DockPosition { Left, Right, Top, Bottom };

class PLATFORM_API CDockingPaneManager {
public:
    CDockingPaneManager();
    ~CDockingPaneManager();
    BOOL InstallDockingPanes(CFrameWnd* frame);
    // `size` is the width (left, right) or height (top, bottom) of the docked pane.
    CWnd* CreatePane(UINT id, LPCTSTR title, DockPosition position, int size);
    BOOL AttachWindow(UINT id, CWnd* content);
    CWnd* GetPane(UINT id) const;
    // The title bar's text (a language change names the pane anew).
    void SetPaneTitle(UINT id, LPCTSTR title);
    void ShowPane(UINT id);
    void ClosePane(UINT id);
    void TogglePane(UINT id);
    void FloatPane(UINT id, const CRect& screenRect);
    void DockPane(UINT id, DockPosition position);
    BOOL IsPaneClosed(UINT id) const;
    BOOL IsPaneFloating(UINT id) const;
    void SaveState(LPCTSTR section) const;
    void LoadState(LPCTSTR section);

private:
    struct Pane;
    Pane* Find(UINT id) const;
    void Layout(CRect& area);
    CFrameWnd* m_frame = nullptr;
    std::vector<std::unique_ptr<Pane>> m_panes;
};
