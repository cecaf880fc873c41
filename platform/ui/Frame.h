#pragma once
// Frames: the main window with its menu bar, accelerators, bars and dropped files; the
// multi-document main frame with tabbed child frames; child frames holding a view.
// Commands reach the active view, its document, the child frame, the main frame and then the
// application, in that order; update-UI follows the same route.
#include <functional>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/CommandIds.h"
#include "platform/ui/CommandRouting.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Resources.h"

class CView;
class CDocument;
class CDocTemplate;
class CFrameWnd;

struct CCreateContext {
    std::function<CView*()> m_pNewViewClass;  // makes the view object of a new frame
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Files dropped on a frame: WM_DROPFILES carries one in wParam.
struct HDROP__;
using HDROP = HDROP__*;
// index 0xFFFFFFFF: the number of files; otherwise copies the name (buffer null: its length).
PLATFORM_API UINT DragQueryFile(HDROP drop, UINT index, LPTSTR buffer, UINT size);
PLATFORM_API void DragFinish(HDROP drop);
namespace vyn::ui {
// Delivers files to a window as a drop on it does (WM_DROPFILES), for the toolkit and tests.
PLATFORM_API void DropFiles(HWND hwnd, const std::vector<CString>& files);
}

class PLATFORM_API CFrameWnd : public CWnd, public CCmdTarget {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // The routing maps are the command target's; CWnd's own runtime map stays for controls.
    using CCmdTarget::MapCommand;
    using CCmdTarget::MapCommandRange;
    using CCmdTarget::OnCmdMsg;

    // Makes the frame with the title string, menu and accelerators of `resourceId` from the
    // calling library's resources (the title is the string's first '\n' field).
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr)
    {
        return LoadFrameFrom(AfxGetResourceHandle(), resourceId, style, parent, context);
    }
    virtual BOOL LoadFrameFrom(HINSTANCE module, UINT resourceId, DWORD style, CWnd* parent,
                               CCreateContext* context);

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    // Views and documents
    CView* GetActiveView() const { return m_activeView; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    CFrameWnd* GetParentFrame() const;
    CView* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    virtual void ActivateFrame(int showCommand = -1);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void SetTitle(LPCTSTR title);
    CString GetTitle() const { return m_title; }
    virtual void RecalcLayout(BOOL notify = TRUE);

    // Menu bar and accelerators
    CMenu* GetMenu() { return m_menu.m_hMenu ? &m_menu : nullptr; }
    BOOL SetMenu(HMENU menu);  // the frame owns the menu from then on
    void DrawMenuBar();
    HACCEL m_hAccelTable = nullptr;
    BOOL LoadAccelTable(UINT resourceId);
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL m_bAutoMenuEnable = TRUE;  // items without any handler are grayed

    // Dropped files: WM_DROPFILES reaches OnDropFiles, which opens each file by default.
    void DragAcceptFiles(BOOL accept = TRUE);
    virtual void OnDropFiles(HDROP drop);

    // The message line: pane 0 of the status bar (see StatusBar.h) when the frame has one.
    void SetMessageText(LPCTSTR text);
    void SetMessageText(UINT stringId);
    // Bars register here so that the idle update-UI reaches their buttons and panes.
    void AddControlBar(class CControlBar* bar);
    void RemoveControlBar(class CControlBar* bar);
    const std::vector<class CControlBar*>& GetControlBars() const { return m_bars; }
    // The arrangement of tool bars and docking panes (place, size, shown or hidden), kept in the
    // profile under `profileName`. Loading ignores a missing or unreadable entry.
    BOOL SaveBarState(LPCTSTR profileName) const;
    BOOL LoadBarState(LPCTSTR profileName);
    // Runs update-UI of every bar's items through this frame's routing (also at idle).
    void OnIdleUpdateCmdUI();

    // The toolkit's main-window widget (QMainWindow) for the layer's bars and panes.
    void* GetMainWindowWidget() const;

protected:
    void* CreateWidget(DWORD style, DWORD exStyle, void* parentWidget) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnClose() override;
    void PostNcDestroy() override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu);
    // Commands of this frame itself, then (for a frame without a parent frame) the application.
    BOOL RouteToSelfAndApp(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);
    void RebuildMenuBar();

    CView* m_activeView = nullptr;
    CMenu m_menu;
    CString m_title;
    DWORD m_frameStyle = 0;
    UINT m_resourceId = 0;
    CCreateContext* m_pendingContext = nullptr;
    std::vector<class CControlBar*> m_bars;
};

class CMDIChildWnd;

// The multi-document main frame: children live in a tabbed client area.
class PLATFORM_API CMDIFrameWnd : public CFrameWnd {
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    using CFrameWnd::OnCmdMsg;
    CDocument* GetActiveDocument() override;
    CFrameWnd* GetActiveFrame() override;

    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDINext();
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    // Tabs of the client area: one per child frame, in the order they were opened.
    int GetTabCount() const;
    CString GetTabText(int index) const;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;

private:
    friend class CMDIChildWnd;
    void ChildActivated(CMDIChildWnd* child);
    void ChildGone(CMDIChildWnd* child);
    std::vector<HWND> m_children;
    HWND m_activeChild = nullptr;
};

class PLATFORM_API CMDIChildWnd : public CFrameWnd {
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    BOOL LoadFrameFrom(HINSTANCE module, UINT resourceId, DWORD style, CWnd* parent,
                       CCreateContext* context) override;
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIDestroy();
    void ActivateFrame(int showCommand = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

protected:
    void* CreateWidget(DWORD style, DWORD exStyle, void* parentWidget) override;
    void OnDestroy() override;

private:
    HWND m_mdiFrame = nullptr;
};
