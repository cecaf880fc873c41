#pragma once
// Frame windows: the single-document frame with its menu, bars and client, and the
// multi-document frame with tabbed children.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/DocView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuUsage.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabCtrl.h"
#include "platform/ui/ToolBar.h"

class CMDIChildWnd;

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
    // `notify`: the views hear of it (OnActivateView); a frame still being made names its view
    // without, and the view hears when the frame itself is activated.
    void SetActiveView(CView* view, BOOL notify = TRUE);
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
